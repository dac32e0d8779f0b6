#pragma once

#include "core/mivoStatus.h"
#include "render/mivoRenderState.h"
#include "render/mivoRenderTargetSet.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class mivoBoundingBox;
class mivoDependencyNode;
class mivoFrustum;
class mivoShader;
class mivoShadingProgram;
class mivoVertexArray;
class mivoRenderWindow;
class mivoRendererPrimitives;
class mivoTexturePool;
class mivoShadingProgramPool;
class mivoGPUBuffersPool;
class mivoShaderPool;
class mivoFontsPool;
class mivoVertexBuffer;
class mivoIndexBuffer;
class mivoTexture;
class mivoTextureHolder;
class mivoFont;
struct mivoTextRegion;

// One OpenGL extension a capability needs, and whether the driver has it.
struct mivoRendererRequirement
{
    std::string extension;
    bool supported = false;
};

// A queued debug line: the two-vertex block of format colour + position.
struct mivoDebugLine
{
    float startColor[4];
    float endColor[4];
    float start[4];
    float end[4];
};

// The one drawing interface of the engine. The base owns what does not depend
// on the graphics API: the render state and its stack, the render-target sets,
// the model-view and projection matrices, the multisample settings, the
// required capabilities, the driver's description and the resource pools. A
// back-end implements the pure operations. Main thread only.
class mivoRenderer
{
public:
    // Which matrix the matrix operations address.
    static constexpr int32_t kModelView = 0;
    static constexpr int32_t kProjection = 1;
    // getMatrix only: model-view x projection.
    static constexpr int32_t kModelViewProjection = 2;

    explicit mivoRenderer(mivoRenderWindow* window);
    // The renderer owns the pools and the primitives object; the back-end's
    // destructor destroys them through destroyResources.
    virtual ~mivoRenderer();

    mivoRenderer(const mivoRenderer&) = delete;
    mivoRenderer& operator=(const mivoRenderer&) = delete;

    // Creates the API context on the window and everything drawing needs.
    virtual void initialize(mivoStatus& status) = 0;
    // Makes the renderer's context current on the calling thread.
    virtual void makeCurrent() = 0;
    // Ends a bracket opened by makeCurrent.
    virtual void restoreContext() = 0;
    virtual void beginFrame() = 0;
    // The side length in pixels the back-end uses for a render target of `size`.
    virtual int32_t adjustRenderTargetSize(int32_t size) = 0;
    // Appends the multisample mode texts the driver offers, in the form
    // setMultisampleMode reads.
    virtual void listMultisampleModes(std::vector<std::string>& modes) = 0;
    // Appends the extension records of a named capability; unknown names add nothing.
    virtual void addRequirement(const std::string& capability) = 0;
    // Checks every requirement against the driver and loads its entry points;
    // fails when any requirement is missing.
    virtual void initializeExtensions(mivoStatus& status) = 0;
    virtual void setSwapInterval(bool waitForRetrace) = 0;
    virtual void createStartupPicture() = 0;
    virtual void deleteStartupPicture() = 0;
    // Draws the start-up quad over the whole window, bypassing the render
    // state; draws nothing once deleteStartupPicture has run.
    virtual void drawStartupPicture(int32_t unused) = 0;

    // Factories of the back-end's resources; the base reports "not supported"
    // and makes nothing.
    virtual mivoVertexBuffer* createVertexBuffer();
    virtual mivoIndexBuffer* createIndexBuffer();
    virtual mivoTexture* create2DTexture();
    virtual mivoTexture* create3DTexture();
    virtual mivoTexture* createCubeMapTexture();
    virtual mivoFont* createFont();

    // Drawing into the API. A back-end overrides each one; the base only
    // reports "not supported".
    virtual void flush();
    // Binds the set's targets and stores the set as the current one.
    virtual void setRenderTargets(mivoStatus& status, const mivoRenderTargetSet& set);
    virtual void bindDefaultFramebuffer();
    // Hands the fields of the current state that changed since the last
    // apply to the API, and records them as applied. While the record is
    // unknown (a new renderer or context) every field is handed over.
    virtual void applyRenderState();
    // flags: bit 0 colour, bit 1 depth, bit 2 stencil, bit 3 accumulation.
    virtual void clear(uint32_t flags);
    virtual void drawVertexArray(const mivoVertexArray& array);
    // Texel layouts of readPixels: the format of the first colour target,
    // 3-byte BGR, or 4-byte B, G, R, A whatever the target holds.
    static constexpr int32_t kPixelsAsTarget = 0;
    static constexpr int32_t kPixelsAsBGR = 1;
    static constexpr int32_t kPixelsAsBGRA8 = 2;
    // Reads a rectangle of the current target into destination, which holds
    // destinationSize bytes, in one of the layouts above. Fails, reading
    // nothing, when the destination is too small.
    virtual void readPixels(mivoStatus& status, int32_t x, int32_t y, int32_t width, int32_t height, void* destination,
                            size_t destinationSize, int32_t layout);
    // Copies the colour texels of one 2D render target into another (the
    // rectangle both have), leaving the current targets bound; fails, copying
    // nothing, without both textures.
    virtual void copyRenderTarget(mivoStatus& status, mivoTextureHolder* source, mivoTextureHolder* destination);
    // Copies the source's picture region over the whole of another 2D render
    // target, scaled with linear filtering, leaving the current targets
    // bound; fails, copying nothing, without both textures.
    virtual void scaleRenderTarget(mivoStatus& status, mivoTextureHolder* source, mivoTextureHolder* destination);
    // Draws a text region's background and lines, outside the render state.
    virtual void drawTextPanel(const mivoTextRegion& panel);
    // The colour outputs the fragment program bound now writes (1 when none
    // is bound): a further colour target of the current set is bound only
    // while a program writing it is. The base binds every target anyway.
    virtual void setColorOutputs(int32_t count) { static_cast<void>(count); }
    // Before a program samples the holder's texture: a clear the texture
    // owes (mivoOwedClear) is made now. The base owes none.
    virtual void prepareToSample(const mivoTextureHolder* holder) { static_cast<void>(holder); }

    // Factories of the back-end's programs and shaders; the base makes none.
    // A compiled program of the kind (0 vertex, 1 fragment) from the source
    // file, or the text when no file is named; null for program id 0 or when
    // it does not compile. `user` is whose shader asks for it, as messages
    // about the program end (mivoShader::place), or empty.
    virtual mivoShadingProgram* createShadingProgram(int32_t kind, const std::string& sourceText, int32_t programId,
                                                     const std::string& sourceFileName, int32_t profileMode,
                                                     const std::string& user);
    // A new shader for the owning node (null for a static shader), outside any pool.
    virtual mivoShader* newShader(mivoDependencyNode* owner, const std::string& name);
    // A new shader kept by the shader pool.
    mivoShader* createShader(mivoDependencyNode* owner, const std::string& name);

    // Matrix operations on the current state; `which` is kModelView or
    // kProjection (other values do nothing). Nothing reaches the API before
    // applyRenderState.
    virtual void setMatrix(int32_t which, const mivoMatrix& matrix);
    // The matrix becomes matrix x current: `matrix` acts first on row vectors.
    virtual void multMatrix(int32_t which, const mivoMatrix& matrix);
    // Copies a matrix out; kModelViewProjection gives model-view x projection,
    // any other unknown value leaves `out` untouched.
    virtual void getMatrix(int32_t which, mivoMatrix& out);
    // The matrix becomes current x the perspective (or orthographic) projection.
    virtual void multFrustum(int32_t which, float left, float right, float bottom, float top, float near, float far);
    virtual void multOrtho(int32_t which, float left, float right, float bottom, float top, float near, float far);
    virtual void setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    // The six eye-space planes of the projection matrix, normalised.
    virtual void frustumPlanes(mivoFrustum& out);

    void pushRenderTargets();
    // Rebinds the set on top of the stack and removes it.
    void popRenderTargets();
    void pushRenderState();
    // Restores the state on top of the stack, applies it and removes it.
    void popRenderState();
    // Current state := defaults, then applied.
    void resetRenderState();

    // Setters of the current state only; nothing reaches the API before applyRenderState.
    void setDepthFunction(int32_t code) { m_state.depthFunction = code; }
    // Slots outside 0..3 are ignored.
    void setRenderingMask(int32_t mask, int32_t slot);
    void setClearColor(float red, float green, float blue, float alpha);
    void setBlendFunction(int32_t source, int32_t destination);
    void setBlendEquation(int32_t code) { m_state.blendEquation = code; }
    void setPolygonOffset(float factor, float units);
    void setFaceOrientation(int32_t orientation) { m_state.faceOrientation = orientation; }
    void setCullFace(bool cull) { m_state.cullFace = cull; }
    void setAlphaFunction(int32_t code, float reference);

    const mivoRenderState& renderState() const { return m_state; }
    const mivoRenderState& lastAppliedRenderState() const { return m_lastApplied; }
    const mivoRenderTargetSet& renderTargets() const { return m_renderTargets; }

    // Reads the configured mode: "none", "MSAA 2x" .. "MSAA 16x", or
    // "CSAA 8x", "CSAA 8x(Quality)", "CSAA 16x", "CSAA 16x(Quality)". A mode
    // it cannot read is logged, quoted, with where it comes from when given
    // ("multisampling in settings file mivo.ini line 10").
    void setMultisampleMode(const std::string& mode, const std::string& source = std::string());
    // Whether setMultisampleMode can read the mode: one it cannot is logged as
    // setMultisampleMode logs it, and nothing is set.
    static bool multisampleModeReadable(const std::string& mode, const std::string& source = std::string());
    int32_t colorSamples() const { return m_colorSamples; }
    void setColorSamples(int32_t samples) { m_colorSamples = samples; }
    int32_t coverageSamples() const { return m_coverageSamples; }
    void setCoverageSamples(int32_t samples);
    bool coverageRequested() const { return m_coverageRequested; }
    int32_t colorSamplesInUse() const { return m_colorSamplesInUse; }
    int32_t coverageSamplesInUse() const { return m_coverageSamplesInUse; }
    int32_t coverageModeInUse() const { return m_coverageModeInUse; }

    // The largest anisotropy the renderer's textures are sampled with: 1
    // where it filters without anisotropy, 0 before the back-end has asked or
    // when the driver has no anisotropic filtering.
    int32_t maxAnisotropy() const { return m_maxAnisotropy; }
    // The largest side of a texture the driver takes; 0 while the back-end
    // has not asked it.
    int32_t maxTextureSize() const { return m_maxTextureSize; }
    mivoRenderWindow* window() const { return m_window; }
    // Presents the back buffer through the window.
    void swapBuffers();

    const std::string& gpuVendor() const { return m_gpuVendor; }
    const std::string& gpuRenderer() const { return m_gpuRenderer; }
    const std::string& openGLVersion() const { return m_openGLVersion; }
    // "ATI", "NVIDIA8", "NVIDIA" or "OTHERS"; empty while no extension could be
    // loaded, and then the renderer must not draw.
    const std::string& graphicsChipClass() const { return m_graphicsChipClass; }
    const std::vector<mivoRendererRequirement>& requirements() const { return m_requirements; }

    mivoTexturePool* texturePool() const { return m_texturePool; }
    mivoShadingProgramPool* shadingProgramPool() const { return m_shadingProgramPool; }
    mivoGPUBuffersPool* gpuBuffersPool() const { return m_gpuBuffersPool; }
    mivoShaderPool* shaderPool() const { return m_shaderPool; }
    mivoFontsPool* fontsPool() const { return m_fontsPool; }

    // End-of-frame housekeeping of the pools: render targets freed for the
    // next frame, unused GPU buffers deleted, bound shader parameters forgotten.
    void purgeUnusedResources();

    // One primitive from a vertex block (see mivoVertexArray).
    void drawPoint(const float* data, uint32_t format);
    void drawLine(const float* data, uint32_t format);
    void drawTriangle(const float* data, uint32_t format);
    void drawPolygon(const float* data, int32_t vertexCount, uint32_t format);
    // Straight to the primitives object (nothing is drawn without one).
    void drawQuad(const float* data, uint32_t format);
    void drawQuads(const float* data, uint32_t format, int32_t vertexCount, int32_t quadCount);
    void drawQuadStrip(const float* data, uint32_t format, int32_t vertexCount, int32_t quadCount);
    // The twelve edges of the box as lines of the given colour (alpha 1).
    void drawBox(const mivoBoundingBox& box, const mivoVector4& color);

    void clearDebugLines() { m_debugLines.clear(); }
    // Draws the queued lines through the cameras' colour shader, solid and
    // then blended over everything, and empties the queue.
    void drawDebugLines();
    void addDebugLine(float x0, float y0, float z0, float x1, float y1, float z1, float red, float green, float blue);
    const std::vector<mivoDebugLine>& debugLines() const { return m_debugLines; }
    // The shader debug lines draw with: the cameras' colour shader, which the
    // camera class sets while it holds it; null draws with the fixed pipeline.
    static mivoShader* debugLineShader() { return s_debugLineShader; }
    static void setDebugLineShader(mivoShader* shader) { s_debugLineShader = shader; }

    // Logs the error "not supported".
    void notSupported() const;

protected:
    // Destroys the pools with everything they keep, without reports of
    // things left over, and the primitives object. Every back-end calls it
    // from its destructor, while its context can still be made current: the
    // pools call back into the back-end, which the base destructor can no
    // longer reach.
    void destroyResources();
    // The state matrix `which` addresses; null for any other value.
    mivoMatrix* stateMatrix(int32_t which);

    std::deque<mivoRenderState> m_savedStates;
    mivoRenderState m_lastApplied;
    // False until the first apply: a new context's state need not match
    // the defaults the record starts with.
    bool m_lastAppliedKnown = false;
    mivoRenderState m_state;
    mivoRendererPrimitives* m_primitives = nullptr;
    std::vector<mivoDebugLine> m_debugLines;
    int32_t m_maxAnisotropy = 0;
    int32_t m_maxTextureSize = 0;
    std::deque<mivoRenderTargetSet> m_savedRenderTargets;
    mivoRenderTargetSet m_renderTargets;
    mivoTexturePool* m_texturePool = nullptr;
    mivoShadingProgramPool* m_shadingProgramPool = nullptr;
    mivoGPUBuffersPool* m_gpuBuffersPool = nullptr;
    mivoShaderPool* m_shaderPool = nullptr;
    mivoFontsPool* m_fontsPool = nullptr;
    int32_t m_colorSamples = 0;
    int32_t m_colorSamplesInUse = 0;
    int32_t m_coverageSamples = 0;
    int32_t m_coverageSamplesInUse = 0;
    bool m_coverageRequested = false;
    int32_t m_coverageModeInUse = 0;
    mivoRenderWindow* m_window;
    std::string m_gpuVendor;
    std::string m_gpuRenderer;
    std::string m_openGLVersion;
    std::string m_graphicsChipClass;
    std::vector<mivoRendererRequirement> m_requirements;

    static inline mivoShader* s_debugLineShader = nullptr;
};
