/*
 * Checks how texture holders, the texture pool, the buffers pool and render target sets work
 * together, on a recording renderer whose textures are fakes that count uploads and mipmap
 * requests. A holder asks for a target or an image, the pool lends or shares a texture, and the
 * tests compare pointers, use counts, statuses and log text. Calling purgeUnusedResources() plays
 * the end of a frame: targets that no holder keeps become free again and buffers without uses are
 * deleted. Tests that bring their own renderer install it in the application first and put the
 * fixture's one back afterwards.
 */
#include "render/mivoTexturePool.h"

#include "media/mivoImage.h"
#include "render/mivoGPUBuffersPool.h"
#include "render/mivoRenderTargetSet.h"
#include "render/mivoStorageKind.h"
#include "render/mivoTextureHolder.h"
#include "tests/support/mivoRecordingRenderer.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
// A test application whose window reports a recording renderer with fake resources.
class mivoTexturePoolTest : public mivoTestFixture
{
protected:
    void SetUp() override { m_app.setRenderer(&m_renderer); }
    // Runs before the members are destroyed. The renderer, declared last, goes before the
    // application, which must not point at it by then.
    void TearDown() override { m_app.setRenderer(nullptr); }

    mivoTexturePool& pool() { return *m_renderer.texturePool(); }

    mivoTestApp m_app;
    mivoRecordingRenderer m_renderer;
};

// The cast is unchecked. It holds because the textures here are made by the recording renderer,
// and it reaches the fake's own counters.
mivoFakeTexture* fake(mivoTexture* texture)
{
    return static_cast<mivoFakeTexture*>(texture);
}

TEST_F(mivoTexturePoolTest, RenderTargetsAreReusedFrameByFrame)
{
    mivoTextureHolder a, b, c;
    mivoStatus status;
    a.createRenderTarget(status, 256, 128, UNCOMPRESSED_BYTES, 4, "a", false);
    // The same description as a's, but a's target is in use in this frame, so b must get a second
    // texture.
    b.createRenderTarget(status, 256, 128, UNCOMPRESSED_BYTES, 4, "b", false);
    ASSERT_NE(a.texture(), nullptr);
    EXPECT_NE(a.texture(), b.texture());
    EXPECT_EQ(a.width(), 256);
    EXPECT_EQ(a.textureKind(), eMivoTexture2D);
    EXPECT_EQ(a.storageSource(), eMivoSourceRenderTarget);
    EXPECT_EQ(a.texture()->source(), eMivoSourceRenderTarget);
    EXPECT_TRUE(a.texture()->inUse());
    EXPECT_EQ(fake(a.texture())->mipmapRequests, 1);

    // Differing only in components is another description.
    c.createRenderTarget(status, 256, 128, UNCOMPRESSED_BYTES, 3, "c", false);
    EXPECT_NE(c.texture(), a.texture());
    EXPECT_NE(c.texture(), b.texture());
    ASSERT_EQ(pool().renderTargets().size(), 3u);

    mivoTexture* first = a.texture();
    mivoTexture* second = b.texture();
    m_renderer.purgeUnusedResources();
    EXPECT_FALSE(first->inUse());
    // Asked again in the same order, the two equal targets go back to the holders that had them.
    // The list staying at 3 shows that nothing was created, and the use count of 1 that a's
    // repeated request added no second use.
    a.createRenderTarget(status, 256, 128, UNCOMPRESSED_BYTES, 4, "a", false);
    b.createRenderTarget(status, 256, 128, UNCOMPRESSED_BYTES, 4, "b", false);
    EXPECT_EQ(a.texture(), first);
    EXPECT_EQ(b.texture(), second);
    EXPECT_EQ(pool().renderTargets().size(), 3u);
    EXPECT_EQ(first->useCount(), 1);

    // A holder giving its target back lets the next request take it within the frame.
    EXPECT_TRUE(a.releaseRenderTarget().ok());
    mivoTextureHolder d;
    // b's target is taken and c's has 3 components, so only the one a gave back fits. The name is
    // no part of the match: it was made as "a" and now serves "d".
    d.createRenderTarget(status, 256, 128, UNCOMPRESSED_BYTES, 4, "d", false);
    EXPECT_EQ(d.texture(), first);

    mivoTextureHolder cube;
    cube.createCubeRenderTarget(status, 64, UNCOMPRESSED_FLOAT16, 4, "cube");
    ASSERT_NE(cube.texture(), nullptr);
    EXPECT_EQ(cube.texture()->kind(), eMivoTextureCubeMap);
    EXPECT_EQ(cube.height(), 64);
}

// A holder that keeps its target holds it through the ends of frames until
// it asks for another description, or ends; meanwhile no other request of
// that description gets it.
TEST_F(mivoTexturePoolTest, AKeptRenderTargetStaysItsHolders)
{
    mivoStatus status;
    auto keeper = std::make_unique<mivoTextureHolder>();
    keeper->keepRenderTarget(true);
    keeper->createRenderTarget(status, 64, 32, UNCOMPRESSED_BYTES, 4, "kept", false);
    mivoTexture* kept = keeper->texture();
    ASSERT_NE(kept, nullptr);
    // The second round matters: it shows that asking again for the same description, as the first
    // round did, does not end the keeping.
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        m_renderer.purgeUnusedResources();
        EXPECT_TRUE(kept->inUse());
        mivoTextureHolder other;
        other.createRenderTarget(status, 64, 32, UNCOMPRESSED_BYTES, 4, "other", false);
        EXPECT_NE(other.texture(), kept);
        keeper->createRenderTarget(status, 64, 32, UNCOMPRESSED_BYTES, 4, "kept", false);
        EXPECT_EQ(keeper->texture(), kept);
        EXPECT_EQ(kept->useCount(), 1);
    }

    // Another size gives the kept one back, free again after the frame.
    keeper->createRenderTarget(status, 16, 16, UNCOMPRESSED_BYTES, 4, "kept", false);
    EXPECT_NE(keeper->texture(), kept);
    m_renderer.purgeUnusedResources();
    EXPECT_FALSE(kept->inUse());
    // Read before the reset: the texture belongs to the pool and can still be examined after its
    // holder has gone.
    mivoTexture* small = keeper->texture();
    EXPECT_TRUE(small->inUse());
    // So does the holder's end.
    keeper.reset();
    m_renderer.purgeUnusedResources();
    EXPECT_FALSE(small->inUse());
}

TEST_F(mivoTexturePoolTest, ImageTexturesAreSharedByNameAndRefreshedWhilePixelsRemain)
{
    mivoImage* image = new mivoImage("mivo/texturesWIN32/wall", 4, 4, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    mivoTextureHolder first;
    mivoStatus status;
    first.setImage(status, image, eMivoTexture2D, eMivoSourceImage);
    ASSERT_TRUE(status.ok());
    ASSERT_NE(first.texture(), nullptr);
    EXPECT_EQ(first.textureName(), "mivo/texturesWIN32/wall");
    EXPECT_EQ(first.textureComponents(), 3);
    EXPECT_EQ(fake(first.texture())->uploads, 1);
    EXPECT_TRUE(image->pixelsReleased());

    // Without pixels the cached texture is handed out as it is.
    mivoTextureHolder second;
    second.setImage(status, image, eMivoTexture2D, eMivoSourceImage);
    EXPECT_EQ(second.texture(), first.texture());
    EXPECT_EQ(fake(first.texture())->uploads, 1);
    EXPECT_EQ(first.texture()->useCount(), 2);

    // A rebuilt image with the same name refills the same texture.
    mivoImage* rebuilt = new mivoImage("mivo/texturesWIN32/wall", 8, 8, 1, 4, UNCOMPRESSED_BYTES, false, 1);
    mivoTextureHolder third;
    third.setImage(status, rebuilt, eMivoTexture2D, eMivoSourceRewrittenImage);
    EXPECT_EQ(third.texture(), first.texture());
    EXPECT_EQ(fake(first.texture())->uploads, 2);
    EXPECT_EQ(third.width(), 8);
    EXPECT_EQ(first.texture()->source(), eMivoSourceRewrittenImage);
    EXPECT_EQ(pool().imageTextures().size(), 1u);
    image->release();
    rebuilt->release();
}

TEST_F(mivoTexturePoolTest, UnsuitableImagesShowThePlaceholder)
{
    mivoImage* flat = new mivoImage("flat", 2, 2, 1, 4, UNCOMPRESSED_BYTES, false, 1);
    // The last argument is the number of faces: 6 makes a cube map, 1 a flat image.
    mivoImage* cube = new mivoImage("cube", 2, 2, 1, 4, UNCOMPRESSED_BYTES, false, 6);
    mivoStatus status;

    mivoTextureHolder cubeHolder;
    // A mismatch does not fail the status: the holder gets a placeholder and the reason goes to
    // the log. The image is not uploaded, so it keeps its pixels.
    cubeHolder.setImage(status, flat, eMivoTextureCubeMap, eMivoSourceImage);
    EXPECT_TRUE(status.ok());
    // A cube map's own placeholder: a program samples it as a cube.
    EXPECT_EQ(cubeHolder.textureName(), "mivoCubeMapAllocator");
    ASSERT_NE(cubeHolder.texture(), nullptr);
    EXPECT_EQ(cubeHolder.texture()->kind(), eMivoTextureCubeMap);
    EXPECT_FALSE(flat->pixelsReleased());

    mivoTextureHolder flatHolder;
    flatHolder.setImage(status, cube, eMivoTexture2D, eMivoSourceImage);
    EXPECT_EQ(flatHolder.textureName(), "mivo2DAllocator");

    mivoTextureHolder missing;
    missing.setImage(status, nullptr, eMivoTexture2D, eMivoSourceImage);
    EXPECT_EQ(missing.textureName(), "mivo2DAllocator");
    EXPECT_EQ(missing.width(), 1);
    EXPECT_EQ(missing.textureComponents(), 4);

    const std::string log = logText();
    EXPECT_NE(log.find("ERROR: this image is not a cubeMap"), std::string::npos);
    EXPECT_NE(log.find("ERROR: this image should not be a cubeMap"), std::string::npos);
    flat->release();
    cube->release();
}

TEST_F(mivoTexturePoolTest, RequestsThroughTheWrongKindOfHolderAreRefused)
{
    mivoImage* image = new mivoImage("picture", 2, 2, 1, 4, UNCOMPRESSED_BYTES, false, 1);
    mivoTextureHolder target;
    mivoStatus status;
    target.createRenderTarget(status, 16, 16, UNCOMPRESSED_BYTES, 4, "t", false);
    // The pool is called directly, with a holder that already serves as a render target, and
    // answers null. The call further down is the reverse case, an image holder asking for a
    // target.
    EXPECT_EQ(pool().getImageTexture(&target, image), nullptr);

    mivoTextureHolder shown;
    shown.setImage(status, image, eMivoTexture2D, eMivoSourceImage);
    EXPECT_EQ(pool().getRenderTarget(&shown, UNCOMPRESSED_BYTES, 4, 16, 16, 1, "x"), nullptr);
    EXPECT_NE(logText().find("ERROR: wrong storage format for image texture!"), std::string::npos);

    // A kind the renderer has no factory for gives no texture rather than a crash.
    mivoImage* line = new mivoImage("line", 8, 1, 1, 4, UNCOMPRESSED_BYTES, false, 1);
    mivoTextureHolder oneDimensional;
    oneDimensional.setImage(status, line, eMivoTexture1D, eMivoSourceImage);
    EXPECT_EQ(oneDimensional.texture(), nullptr);
    image->release();
    line->release();
}

TEST_F(mivoTexturePoolTest, HolderWithoutTextureReportsEmptyValues)
{
    mivoTextureHolder holder;
    EXPECT_EQ(holder.samplerState3(), -1);
    EXPECT_EQ(holder.samplerStates().anisotropy, 0);
    EXPECT_EQ(holder.textureKind(), eMivoTextureNone);
    EXPECT_EQ(holder.storageSource(), eMivoSourceNone);
    EXPECT_EQ(holder.textureName(), "");
    EXPECT_EQ(holder.width(), 0);
    EXPECT_EQ(holder.textureFormat(), 0);
    EXPECT_FALSE(holder.isDepthTexture());
    // Work that needs a texture fails instead: these two return the status, while
    // generateMipmaps() fills the one passed in.
    EXPECT_TRUE(holder.applySamplerStates().failed());
    EXPECT_TRUE(holder.releaseRenderTarget().failed());
    mivoStatus status;
    holder.generateMipmaps(status);
    EXPECT_TRUE(status.failed());
    EXPECT_EQ(holder.pictureRegion[2], 1.0f);
    EXPECT_EQ(holder.pictureScale[0], 1.0f);
    EXPECT_EQ(holder.borderColor[3], 1.0f);

    // Sampler states are stored in the holder itself, so they can be set, copied and reset without
    // a texture. setSamplerState5() sets the anisotropy, read back as 8 below.
    holder.setSamplerState3(mivoSamplerState::kLinear);
    holder.setSamplerState5(8);
    mivoTextureHolder copy;
    copy.copySamplerStates(holder);
    EXPECT_EQ(copy.samplerState3(), mivoSamplerState::kLinear);
    EXPECT_EQ(copy.samplerStates().anisotropy, 8);
    copy.resetSamplerStates();
    EXPECT_EQ(copy.samplerStates(), mivoSamplerState());
}

TEST_F(mivoTexturePoolTest, RenderTargetSetsTakeMultisamplingFromTheirHolders)
{
    mivoTextureHolder color, depth;
    EXPECT_FALSE(mivoRenderTargetSet(&color, nullptr, nullptr, &depth).multisample);
    // One holder is enough: color stays without multisampling and the set still reports it. The
    // flag must be set before the set is built from the holders.
    depth.setMultisample(true);
    const mivoRenderTargetSet set(&color, nullptr, nullptr, &depth);
    EXPECT_TRUE(set.multisample);
    EXPECT_EQ(set.targets[3], &depth);
    // An integer as fourth argument selects the constructor for a cube face, with no depth holder.
    // The literal 0 further down means face 0 as well, since int is an exact match and a null
    // pointer would need a conversion.
    const mivoRenderTargetSet face(&color, nullptr, nullptr, 2);
    EXPECT_EQ(face.cubeFace, 2);
    EXPECT_FALSE(face.multisample);
    EXPECT_FALSE(face.isDefaultFramebuffer());
    EXPECT_TRUE(mivoRenderTargetSet(nullptr, nullptr, nullptr, 0).isDefaultFramebuffer());
}

TEST_F(mivoTexturePoolTest, HousekeepingDeletesOnlyUnusedBuffers)
{
    mivoGPUBuffersPool& buffers = *m_renderer.gpuBuffersPool();
    mivoStatus status;
    mivoVertexBuffer* unused = m_renderer.createVertexBuffer();
    mivoVertexBuffer* held = m_renderer.createVertexBuffer();
    mivoVertexBuffer* named = m_renderer.createVertexBuffer();
    mivoVertexBuffer* stale = m_renderer.createVertexBuffer();
    mivoIndexBuffer* unusedIndices = m_renderer.createIndexBuffer();
    // Buffers start without uses, so these two count as used and the other three may be deleted.
    held->addRef();
    named->addRef();
    mivoDigest digest, oldDigest;
    digest.bytes[0] = 7;
    oldDigest.bytes[0] = 8;
    named->setup(status, 0, eMivoStorageDigestKeyed, digest);
    stale->setup(status, 0, eMivoStorageDigestKeyed, oldDigest);
    buffers.anonymousVertexBuffers() = {unused, held};
    buffers.namedVertexBuffers()[digest] = named;
    buffers.namedVertexBuffers()[oldDigest] = stale;
    buffers.anonymousIndexBuffers() = {unusedIndices};

    // After this the pointers unused, stale and unusedIndices are dangling and must not be read.
    m_renderer.purgeUnusedResources();
    EXPECT_EQ(buffers.anonymousVertexBuffers(), std::vector<mivoVertexBuffer*>{held});
    EXPECT_TRUE(buffers.anonymousIndexBuffers().empty());
    // A named buffer nobody uses any more (its data changed) goes too.
    ASSERT_EQ(buffers.namedVertexBuffers().size(), 1u);
    EXPECT_EQ(buffers.namedVertexBuffers().begin()->second, named);
    // Giving back the last use does not delete a buffer; both stay listed in the pool.
    held->release();
    named->release();
}

TEST_F(mivoTexturePoolTest, BuffersLendOnlyOwnedAndTransientStorage)
{
    mivoStatus status;
    mivoFakeVertexBuffer buffer;
    mivoDigest digest;
    digest.bytes[15] = 1;
    // Filled before setup(), this buffer reads back a count of 0; the index buffer below is filled
    // afterwards and keeps its 10 indices of 4 bytes.
    buffer.fill(status, nullptr, 100);
    buffer.setup(status, 1234, eMivoStorageDigestKeyed, digest);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(buffer.count(), 0);
    EXPECT_EQ(buffer.usage(), 1234);
    EXPECT_EQ(buffer.digest(), digest);
    // Digest-keyed storage ignores the in-use mark, whereas the transient index buffer below
    // accepts it.
    buffer.setInUse(true);
    EXPECT_FALSE(buffer.inUse());

    mivoFakeIndexBuffer indices;
    indices.setup(status, 5, eMivoStorageTransient, digest);
    indices.fill(status, nullptr, 10);
    indices.setInUse(true);
    EXPECT_TRUE(indices.inUse());
    EXPECT_EQ(indices.byteSize(), 40u);

    // Releasing more uses than were added is reported and leaves the count at 0.
    buffer.addRef();
    EXPECT_TRUE(buffer.release().ok());
    EXPECT_TRUE(buffer.release().failed());
    EXPECT_EQ(buffer.useCount(), 0);
    EXPECT_NE(logText().find("ERROR: rendering resource's refCounter below zero"), std::string::npos);
}

// A renderer that hands its texture pool over, for a test of the pool's own end.
class PoolHandingRenderer : public mivoRecordingRenderer
{
public:
    // Passes ownership to the caller. The member is cleared so that the renderer's destructor does
    // not delete the pool a second time.
    mivoTexturePool* takeTexturePool()
    {
        mivoTexturePool* pool = m_texturePool;
        m_texturePool = nullptr;
        return pool;
    }
};

TEST_F(mivoTexturePoolTest, PoolsReportWhatIsLeftAtTheirDestruction)
{
    auto renderer = std::make_unique<PoolHandingRenderer>();
    m_app.setRenderer(renderer.get());
    mivoStatus status;
    mivoTextureHolder target;
    target.createRenderTarget(status, 8, 8, UNCOMPRESSED_BYTES, 4, "t", false);
    mivoImage* image = new mivoImage("kept", 1, 1, 1, 4, UNCOMPRESSED_BYTES, false, 1);
    mivoTextureHolder shown;
    shown.setImage(status, image, eMivoTexture2D, eMivoSourceImage);
    image->release();
    // One render target and one image texture. The count is static, so it is not tied to one
    // renderer; the fixture's own has made no texture in this test.
    ASSERT_EQ(mivoFakeTexture::alive(), 2);

    delete renderer->takeTexturePool();
    // The local renderer dies when the test body ends, before TearDown(), so the application must
    // be pointed back here.
    m_app.setRenderer(&m_renderer);
    EXPECT_EQ(mivoFakeTexture::alive(), 0);
    const std::string log = logText();
    EXPECT_NE(log.find("ERROR: undeleted texture: kept"), std::string::npos);
    // The render target is reported without its name "t": nothing stands before the line break.
    EXPECT_NE(log.find("ERROR: undeleted texture: <br>"), std::string::npos);

    // A separate pool on the fixture's renderer, so deleting it leaves the renderer's own pool
    // alone. Buffers without uses are reported too.
    auto* buffers = new mivoGPUBuffersPool(&m_renderer);
    buffers->anonymousVertexBuffers().push_back(m_renderer.createVertexBuffer());
    buffers->anonymousIndexBuffers().push_back(m_renderer.createIndexBuffer());
    delete buffers;
    EXPECT_NE(logText().find("ERROR: undeleted vertexBuffer!"), std::string::npos);
    EXPECT_NE(logText().find("ERROR: undeleted indexBuffer!"), std::string::npos);
}

// What the pools keep goes with their renderer, without a report.
TEST_F(mivoTexturePoolTest, ARenderersEndDeletesWhatItsPoolsKeepQuietly)
{
    auto renderer = std::make_unique<mivoRecordingRenderer>();
    m_app.setRenderer(renderer.get());
    mivoStatus status;
    mivoTextureHolder target;
    target.createRenderTarget(status, 8, 8, UNCOMPRESSED_BYTES, 4, "t", false);
    mivoImage* image = new mivoImage("kept", 1, 1, 1, 4, UNCOMPRESSED_BYTES, false, 1);
    mivoTextureHolder shown;
    shown.setImage(status, image, eMivoTexture2D, eMivoSourceImage);
    image->release();
    ASSERT_EQ(mivoFakeTexture::alive(), 2);
    renderer->gpuBuffersPool()->anonymousVertexBuffers().push_back(renderer->createVertexBuffer());
    renderer->gpuBuffersPool()->anonymousIndexBuffers().push_back(renderer->createIndexBuffer());

    // Here the pools end as part of their renderer, holding the same kinds of content as the pools
    // in the test above, where each was reported.
    renderer.reset();
    m_app.setRenderer(&m_renderer);
    EXPECT_EQ(mivoFakeTexture::alive(), 0);
    EXPECT_EQ(logCount("undeleted"), 0);
}
} // namespace
