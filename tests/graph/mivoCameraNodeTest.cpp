/*
 * Exercises a camera node inside a small scene: output names per source, the attributes behind its
 * viewport and film fit, its bounding box, and a shake read from a noise picture. Tests add a
 * camera, write attributes by short name and then query the node. The shake is held by the class,
 * not by one camera: updateCameraShake advances and computes it, and the static getters read it
 * back, so the order of calls decides the result. Where real texels are needed, cache folders and
 * the JPEG loader are set up before the first camera, which loads the picture.
 */
#include "graph/mivoCameraNode.h"

#include "core/mivoDigest.h"
#include "graph/mivoCameraProjection.h"
#include "graph/mivoView.h"
#include "media/mivoImage.h"
#include "media/mivoImageManager.h"
#include "media/mivoJPEGImage.h"
#include "tests/support/mivoDagFixture.h"
#include "tests/support/mivoProductionData.h"

#include <array>
#include <vector>

namespace
{
// The image manager knows the picture by the digest of its path, so both the cache key and the
// export name are checked against this string.
const std::string kNoiseName = md5DigestOfString("textures/1Dnoise.jpg").toHexString();
} // namespace

class CameraNodeTest : public mivoDagFixture
{
protected:
    // Loaders are registered through a static call and would outlast the test; the case without a
    // noise picture relies on none being left.
    ~CameraNodeTest() override { mivoImageManager::clearLoaders(); }

    mivoCameraNode* camera() { return add<mivoCameraNode>("camera", m_world); }

    // Writing and marking are two steps: propagateDirty tells dependents that the new value is
    // there. The status is dropped, so a failed write shows up only in a later expectation.
    static void setFloat(mivoDependencyNode* node, const std::string& name, float value)
    {
        mivoStatus status;
        node->findAttribute(name).setFloat(status, value);
        node->findAttribute(name).propagateDirty();
    }

    static mivoVector4 shake()
    {
        mivoVector4 offset(0, 0, 0, 0);
        mivoCameraNode::cameraShakeOffset(offset.x, offset.y, offset.z);
        return offset;
    }
};

TEST_F(CameraNodeTest, OutputsForASourceName)
{
    struct Case
    {
        const char* output;
        const char* source;
        const char* expected;
    };
    // What follows "rl" becomes the suffix: "rl2" turns "os" into "ct2" and "ods" into "dt2". An
    // empty source or a bare "rl" keeps the name, and "opps" has no counterpart for a suffixed
    // source, hence the empty string.
    const Case cases[] = {
        {"os", "", "os"},      {"ods", "rl", "ods"}, {"opps", "", "opps"},       {"os", "rl2", "ct2"},
        {"ods", "rl2", "dt2"}, {"opps", "rl2", ""},  {"os", "rlLeft", "ctLeft"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mivoCameraNode::outputNameForSource(c.output, c.source), c.expected)
            << c.output << " for " << c.source;
}

TEST_F(CameraNodeTest, AttributesDriveTheProjectionQueries)
{
    mivoCameraNode* cam = camera();
    EXPECT_TRUE(cam->rendersPass(0));
    EXPECT_TRUE(cam->rendersPass(1));
    EXPECT_FALSE(cam->rendersPass(2));
    EXPECT_EQ(cam->renderTarget()->node(), cam);
    EXPECT_EQ(cam->textureForAttribute("os"), nullptr);
    EXPECT_EQ(cam->textureForAttribute("col"), nullptr);

    EXPECT_FLOAT_EQ(cam->aspectRatio(), 1.5f);
    int32_t x = 0, y = 0, w = 0, h = 0;
    cam->viewport(1000, 1000, x, y, w, h);
    EXPECT_EQ((std::array{x, y, w, h}), (std::array{0, 167, 1000, 666}));
    setFloat(cam, "pw", 0.5f);
    cam->viewport(1024, 512, x, y, w, h);
    EXPECT_EQ((std::array{x, y, w, h}), (std::array{0, 0, 512, 256}));

    setInt(cam, "ff", 0);
    EXPECT_EQ(cam->filmFit(1280, 720), 1);
    EXPECT_EQ(cam->filmFit(720, 1280), 2);
    // With no vertical aperture to divide by, the ratio falls back to the horizontal aperture,
    // 3.6. The value stays 0 below, where "o" set to 1 still yields 1.
    setFloat(cam, "cap.vfa", 0.0f);
    EXPECT_FLOAT_EQ(cam->aspectRatio(), 3.6f);
    setInt(cam, "o", 1);
    EXPECT_FLOAT_EQ(cam->aspectRatio(), 1.0f);
}

TEST_F(CameraNodeTest, TheBoxIsTheCameraPointInItsParentsSpace)
{
    mivoTestShapeNode* rig = shape("rig", m_world);
    setVector(rig, "t", 1, 2, 3);
    mivoCameraNode* cam = add<mivoCameraNode>("camera", rig);
    mivoStatus status;
    mivoBoundingBox box;
    cam->boundingBox(status, cam->dagPath(), box);
    mivoVector4 low, high;
    box.getMinMax(low, high);
    EXPECT_FLOAT_EQ(low.x, 1);
    EXPECT_FLOAT_EQ(low.y, 2);
    EXPECT_FLOAT_EQ(high.z, 3);

    // The same box object is reused, so the call must empty what the first query left in it.
    setInt(cam, "pvis", 0);
    cam->boundingBox(status, cam->dagPath(), box);
    EXPECT_FALSE(box.nonEmpty);
}

TEST_F(CameraNodeTest, ShakeReadsTheNoisePictureInsideItsTexels)
{
    mivoProductionData::installCacheFolders();
    mivoImageManager::registerLoader(&createJPEGImage);
    mivoCameraNode* cam = camera();
    mivoImage* noise = m_app.pipeline()->imageManager().cachedImage(mivoImageManager::cacheKey(kNoiseName));
    ASSERT_NE(noise, nullptr) << "the first camera loads the noise picture";
    EXPECT_EQ(noise->exportName(), kNoiseName);
    // Three bytes per texel and 256 texels make up the first row, the only one the shake is
    // compared with.
    std::vector<uint8_t> texels(noise->levelData(0, 0), noise->levelData(0, 0) + 3 * 256);

    // The loop variable mirrors the shake's own counter, so no update may come before frame 0.
    // Running to 300 takes the counter past the 256-texel width.
    for (int32_t frame = 0; frame < 300; ++frame)
    {
        // Phases far outside [0, 1], negative ones included, still read a texel.
        const float phase = static_cast<float>(frame - 150) * 0.37f;
        const int32_t texel = mivoCameraProjection::shakeTexel(frame, 256, phase);
        mivoCameraNode::updateCameraShake(phase, 2.0f);
        const mivoVector4 offset = shake();
        // A byte of 127 means no offset; 0 gives -1, scaled by the amplitude 2 to -2.
        for (unsigned c = 0; c < 3; ++c)
            ASSERT_FLOAT_EQ(offset[c], (static_cast<float>(texels[3 * texel + c]) / 127.0f - 1.0f) * 2.0f)
                << "frame " << frame;
        EXPECT_FLOAT_EQ(mivoCameraNode::cameraShakeAmount(), (offset.x + offset.y + offset.z) / 3.0f);
    }
    mivoCameraNode::resetCameraShake();
    EXPECT_EQ(mivoCameraNode::cameraShakeAmount(), 0.0f);
    (void)cam;
}

TEST_F(CameraNodeTest, WithoutTheNoisePictureTheCameraStaysStill)
{
    camera();
    mivoCameraNode::updateCameraShake(0.5f, 3.0f);
    EXPECT_EQ(mivoCameraNode::cameraShakeAmount(), 0.0f);
    const mivoVector4 offset = shake();
    EXPECT_EQ(offset.x, 0.0f);
    EXPECT_EQ(offset.z, 0.0f);
}

// The shake belongs to the camera type's noise picture: when the last camera
// goes, the type is released and the shake is still; the next camera's shake
// walks the picture from its start again, as in a fresh run.
TEST_F(CameraNodeTest, ReleasingTheCameraTypeStillsTheShakeAndRestartsItsWalk)
{
    mivoProductionData::installCacheFolders();
    mivoImageManager::registerLoader(&createJPEGImage);
    camera();
    constexpr float kPhase = 0.3f;
    constexpr int32_t kFrames = 5;
    // If both counters led to the same texel, a walk that merely went on would pass for one that
    // restarted.
    ASSERT_NE(mivoCameraProjection::shakeTexel(0, 256, kPhase), mivoCameraProjection::shakeTexel(kFrames, 256, kPhase));
    std::vector<mivoVector4> walked;
    for (int32_t frame = 0; frame < kFrames; ++frame)
    {
        mivoCameraNode::updateCameraShake(kPhase, 2.0f);
        walked.push_back(shake());
    }
    ASSERT_NE(mivoCameraNode::cameraShakeAmount(), 0.0f);

    m_scene.clear();
    const mivoVector4 still = shake();
    EXPECT_EQ((std::array{still.x, still.y, still.z}), (std::array{0.0f, 0.0f, 0.0f}));

    // The world went with the scene, so the new camera has no parent.
    add<mivoCameraNode>("camera", nullptr);
    mivoCameraNode::updateCameraShake(kPhase, 2.0f);
    const mivoVector4 again = shake();
    EXPECT_EQ((std::array{again.x, again.y, again.z}), (std::array{walked[0].x, walked[0].y, walked[0].z}));
}
