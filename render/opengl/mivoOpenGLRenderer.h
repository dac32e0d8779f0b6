#pragma once

#include "render/mivoPassLog.h"
#include "render/mivoRenderer.h"
#include "render/mivoTexture.h"

#include <array>
#include <cstdint>
#include <memory>

class mivoOpenGLCgRuntime;
class mivoOpenGLVertexArrays;
class mivoPlatformGLWindow;
struct _CGcontext;

// The OpenGL and Cg renderer of a window: the context on the window, the Cg
// context, the required capabilities and their extension entry points, the
// graphics-chip class, the swap interval and the multisample modes; render
// targets through frame buffer objects (multisampled ones resolved by blits),
// state application that sends only what changed, and primitives streamed
// through buffer objects. Main thread only, with the context current.
class mivoOpenGLRenderer : public mivoRenderer
{
public:
    // `glWindow` is the window system's side of `window`; both outlive the renderer.
    mivoOpenGLRenderer(mivoRenderWindow* window, mivoPlatformGLWindow* glWindow);
    // Runs the housekeeping, deletes the streaming buffers, the frame buffer
    // objects and render buffers, then the Cg context and the OpenGL context.
    ~mivoOpenGLRenderer() override;

    // Creates the OpenGL context (once), the Cg context and the primitives
    // object, then loads the extensions. Their failure does not fail
    // initialize: an empty graphicsChipClass() then tells that nothing was loaded.
    void initialize(mivoStatus& status) override;
    void makeCurrent() override;
    void restoreContext() override;
    void beginFrame() override {}
    int32_t adjustRenderTargetSize(int32_t size) override { return size; }
    void listMultisampleModes(std::vector<std::string>& modes) override;
    void addRequirement(const std::string& capability) override;
    void initializeExtensions(mivoStatus& status) override;
    // A swap interval the window system refuses leaves the swaps as they are.
    void setSwapInterval(bool waitForRetrace) override;
    // No picture is loaded: the start-up picture is the quad alone, drawn in
    // the current colour until it is deleted.
    void createStartupPicture() override { m_startupPictureDeleted = false; }
    void deleteStartupPicture() override;
    // Draws nothing once the picture has been deleted.
    void drawStartupPicture(int32_t unused) override;

    // A Cg program compiled for the renderer's chip class; needs initialize.
    mivoShadingProgram* createShadingProgram(int32_t kind, const std::string& sourceText, int32_t programId,
                                             const std::string& sourceFileName, int32_t profileMode,
                                             const std::string& user) override;
    // A shader read from the shader cache (mivoCgShader).
    mivoShader* newShader(mivoDependencyNode* owner, const std::string& name) override;

    mivoVertexBuffer* createVertexBuffer() override;
    mivoIndexBuffer* createIndexBuffer() override;
    mivoTexture* create2DTexture() override;
    mivoTexture* create3DTexture() override;
    mivoTexture* createCubeMapTexture() override;
    mivoFont* createFont() override;

    void flush() override;
    // Resolves a multisampled current set first. A set without targets binds
    // the window's frame buffer; a multisampled set renders into render
    // buffers sized by the quality setting and keeps the textures attached to
    // the plain frame buffer object as the resolve destination.
    void setRenderTargets(mivoStatus& status, const mivoRenderTargetSet& set) override;
    void bindDefaultFramebuffer() override;
    void readPixels(mivoStatus& status, int32_t x, int32_t y, int32_t width, int32_t height, void* destination,
                    size_t destinationSize, int32_t layout) override;
    void copyRenderTarget(mivoStatus& status, mivoTextureHolder* source, mivoTextureHolder* destination) override;
    void scaleRenderTarget(mivoStatus& status, mivoTextureHolder* source, mivoTextureHolder* destination) override;
    void applyRenderState() override;
    void clear(uint32_t flags) override;
    void drawVertexArray(const mivoVertexArray& array) override;
    void drawTextPanel(const mivoTextRegion& panel) override;
    // Further colour targets of the current set are attached while the
    // bound program writes them; one attached now gets the clear it owes.
    void setColorOutputs(int32_t count) override;
    void prepareToSample(const mivoTextureHolder* holder) override;

    // Before every draw: a bound colour target that owes a clear gets it
    // first; the pass log learns that a draw comes.
    static void beforeDrawing()
    {
        if (mivoTexture::owingClears() > 0 && s_targetsOwner)
            s_targetsOwner->settleAttachedTargets();
        mivoPassLog::drawing();
    }

    // Completeness of the bound frame buffer; an incomplete one is logged by name.
    mivoStatus checkFramebufferStatus();

    // Whether the textures made from now on decode block-compressed images
    // as they upload (within the picture budget): set by initializeExtensions
    // on a renderer that samples blocks slowly; tests may choose either.
    bool decodesBlockTextures() const { return m_decodesBlockTextures; }
    void setDecodesBlockTextures(bool decode) { m_decodesBlockTextures = decode; }

    _CGcontext* cgContext() const { return m_cgContext; }
    mivoPlatformGLWindow* glWindow() const { return m_glWindow; }

private:
    // Makes the context current unless it already is.
    void switchContext();

    bool multisampleInEffect(const mivoRenderTargetSet& set) const;
    // `keep`: at least that many colour targets are attached, as before a copy.
    void bindPlainTargets(mivoStatus& status, const mivoRenderTargetSet& set, int32_t keep = 0);
    void bindMultisampleTargets(mivoStatus& status, const mivoRenderTargetSet& set, int32_t keep = 0);
    // Attaches the set's first `count` colour targets (those not attached
    // yet) to the bound frame buffer object and draws into them.
    void attachPlainColors(const mivoRenderTargetSet& set, int32_t count);
    // `binding`: the set is bound anew rather than joined by a further target.
    void attachMultisampleColors(const mivoRenderTargetSet& set, int32_t count, bool binding);
    void selectDrawBuffers(int32_t count);
    // The colour targets to attach for the bound program's outputs.
    int32_t colorsToAttach() const;
    // The current set as attached: colour targets left out are null.
    mivoRenderTargetSet attachedTargets() const;
    // Clears one attached colour place alone with an owed clear.
    void clearPlace(int32_t place, const mivoOwedClear& clear);
    // A colour clear of the current set: the targets left out owe it.
    void deferUnattachedClears();
    void settleAttachedTargets();
    // Blits the multisample buffers of a set into its textures.
    void resolveMultisampleTargets(const mivoRenderTargetSet& set);
    // Copies the rectangle from (x0, y0, x1, y1) of one 2D colour target onto
    // the rectangle to of another, keeping the current targets bound.
    void blitRenderTarget(mivoStatus& status, mivoTextureHolder* source, const std::array<int32_t, 4>& from,
                          mivoTextureHolder* destination, const std::array<int32_t, 4>& to, bool linear);
    // Brings the multisample mode, sample counts and size in use up to date,
    // re-specifying the buffers that exist.
    void updateMultisampleBuffers();
    void specifyMultisampleStorage(uint32_t buffer, uint32_t format);
    uint32_t multisampleColorBuffer(int32_t index);
    uint32_t multisampleDepthBuffer();

    mivoPlatformGLWindow* m_glWindow;
    _CGcontext* m_cgContext = nullptr;
    std::unique_ptr<mivoOpenGLCgRuntime> m_cgRuntime;
    // Outlives the buffers and the primitives object, which report to it.
    std::unique_ptr<mivoOpenGLVertexArrays> m_vertexArrays;
    bool m_decodesBlockTextures = false;
    uint32_t m_startupPicture = 0;
    bool m_startupPictureDeleted = false;
    uint32_t m_framebuffer = 0;
    uint32_t m_multisampleFramebuffer = 0;
    // Read and draw frame buffers of copyRenderTarget.
    uint32_t m_copyFramebuffers[2] = {};
    uint32_t m_multisampleColorBuffers[4] = {};
    int32_t m_multisampleColorCount = 0;
    uint32_t m_multisampleDepthBuffer = 0;
    int32_t m_multisampleWidth = 0;
    int32_t m_multisampleHeight = 0;
    // The colour outputs of the bound fragment program, the current set's
    // colour targets and how many of them are attached.
    int32_t m_colorOutputs = 1;
    int32_t m_colorTargets = 0;
    int32_t m_attachedColors = 0;
    // The current set's frame buffer object is bound (not the window's).
    bool m_targetsBound = false;
    // The renderer that bound targets last.
    static inline mivoOpenGLRenderer* s_targetsOwner = nullptr;
};
