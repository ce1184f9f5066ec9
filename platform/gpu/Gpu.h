// Our graphics device: a small interface of the shape the runner's graphics code
// was written against (an interface object with adapters, a device with scenes,
// render/sampler/stage states, transforms, textures and vertex buffers), drawn
// with OpenGL 3.3 core. The numbers it takes (state ids, blend factors, compare
// functions, primitive kinds, vertex codes, lock flags) are the classic device's
// numbers, so the state cache above it passes its mapped values straight through.
//
// Only platform/gpu includes GL headers. The back buffer is the window's own
// framebuffer when that can hold it (single-sampled, the window's size, no
// depth or stencil needed) and Present is then the swap alone; otherwise it is a
// framebuffer object of the back-buffer size, stored top row first like every
// texture, and Present copies it (scaled to the window) to the window and swaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct SDL_Window;

namespace gpu {

// Result codes.
constexpr uint32_t OK = 0;
constexpr uint32_t ERR_DEVICELOST = 0x88760868u;
constexpr uint32_t ERR_DEVICENOTRESET = 0x88760869u;
constexpr uint32_t ERR_INVALIDCALL = 0x8876086Cu;

// Render states.
enum RenderState : uint32_t {
    RS_ZENABLE = 7,
    RS_FILLMODE = 8,
    RS_SHADEMODE = 9,
    RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_CULLMODE = 22,
    RS_ZFUNC = 23,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_ALPHABLENDENABLE = 27,
    RS_FOGENABLE = 28,
    RS_FOGCOLOR = 34,
    RS_FOGTABLEMODE = 35,
    RS_FOGSTART = 36,
    RS_FOGEND = 37,
    RS_RANGEFOGENABLE = 48,
    RS_STENCILENABLE = 52,
    RS_STENCILFAIL = 53,
    RS_STENCILZFAIL = 54,
    RS_STENCILPASS = 55,
    RS_STENCILFUNC = 56,
    RS_STENCILREF = 57,
    RS_STENCILMASK = 58,
    RS_STENCILWRITEMASK = 59,
    RS_LIGHTING = 137,
    RS_AMBIENT = 139,  // ARGB
    RS_FOGVERTEXMODE = 140,
    RS_NORMALIZENORMALS = 143,
    RS_COLORWRITEENABLE = 168,
};
constexpr uint32_t kRenderStateSlots = 256;

// Values of the render states.
constexpr uint32_t FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3;
constexpr uint32_t SHADE_FLAT = 1, SHADE_GOURAUD = 2;
constexpr uint32_t CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3;
constexpr uint32_t FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3;
// Blend factors 1..17: zero, one, source colour, inverse source colour, source
// alpha, inverse source alpha, destination alpha, inverse destination alpha,
// destination colour, inverse destination colour, source alpha saturated, ...
constexpr uint32_t BLEND_ZERO = 1, BLEND_ONE = 2, BLEND_SRCALPHA = 5, BLEND_INVSRCALPHA = 6;
// Compare functions 1..8: never, less, equal, less-equal, greater, not-equal,
// greater-equal, always. Stencil operations 1..8: keep, zero, replace,
// increment saturated, decrement saturated, invert, increment, decrement.
constexpr uint32_t CMP_ALWAYS = 8;

// Sampler states and their values.
enum SamplerState : uint32_t { SAMP_ADDRESSU = 1, SAMP_ADDRESSV = 2, SAMP_MAGFILTER = 5, SAMP_MINFILTER = 6 };
constexpr uint32_t TEXF_POINT = 1, TEXF_LINEAR = 2;
constexpr uint32_t TADDRESS_WRAP = 1, TADDRESS_CLAMP = 3;
constexpr int kSamplerStages = 8;

// Texture-stage states of stage 0 (how the texel and the vertex colour combine).
enum StageState : uint32_t { TSS_COLOROP = 1, TSS_COLORARG1 = 2, TSS_COLORARG2 = 3, TSS_ALPHAOP = 4, TSS_ALPHAARG1 = 5, TSS_ALPHAARG2 = 6 };
constexpr uint32_t TOP_SELECTARG1 = 2, TOP_MODULATE = 4;
constexpr uint32_t TA_DIFFUSE = 0, TA_TEXTURE = 2;

enum TransformType : uint32_t { TS_VIEW = 2, TS_PROJECTION = 3, TS_WORLD = 256 };

enum PrimitiveType : uint32_t {
    PT_POINTLIST = 1,
    PT_LINELIST = 2,
    PT_LINESTRIP = 3,
    PT_TRIANGLELIST = 4,
    PT_TRIANGLESTRIP = 5,
    PT_TRIANGLEFAN = 6,
};

// Fixed-function vertex codes: bits of the parts a vertex holds, in this order.
constexpr uint32_t FVF_XYZ = 0x2, FVF_XYZRHW = 0x4, FVF_NORMAL = 0x10, FVF_DIFFUSE = 0x40, FVF_TEX1 = 0x100;

constexpr uint32_t CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4;
constexpr uint32_t LOCK_NOOVERWRITE = 0x1000, LOCK_DISCARD = 0x2000;
constexpr uint32_t USAGE_RENDERTARGET = 1, USAGE_WRITEONLY = 8, USAGE_DYNAMIC = 0x200;
constexpr uint32_t POOL_DEFAULT = 0, POOL_MANAGED = 1, POOL_SYSTEMMEM = 2;
constexpr uint32_t FMT_A8R8G8B8 = 21, FMT_D24S8 = 75, FMT_D16 = 80;
constexpr uint32_t SWAPEFFECT_DISCARD = 1, SWAPEFFECT_COPY = 3, SWAPEFFECT_FLIPEX = 5;
constexpr uint32_t PRESENT_INTERVAL_DEFAULT = 0, PRESENT_INTERVAL_ONE = 1, PRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
constexpr uint32_t DEVTYPE_HAL = 1;
constexpr uint32_t CREATE_SOFTWARE_VERTEXPROCESSING = 0x20, CREATE_HARDWARE_VERTEXPROCESSING = 0x40,
                   CREATE_FPU_PRESERVE = 0x2;
constexpr uint32_t RASTERCAPS_FOGVERTEX = 0x80, RASTERCAPS_FOGTABLE = 0x100;

// Lights of the fixed-function lighting: colours are red, green, blue, alpha
// in 0..1; positions and directions are in world space. A point light reaches
// as far as its range and fades by 1 / (a0 + a1 d + a2 d^2).
constexpr uint32_t LIGHT_POINT = 1, LIGHT_DIRECTIONAL = 3;
constexpr int kMaxLights = 8;
struct Light {
    uint32_t type = LIGHT_DIRECTIONAL;
    float diffuse[4] = {}, specular[4] = {}, ambient[4] = {};
    float position[3] = {}, direction[3] = {0.0f, 0.0f, 1.0f};
    float range = 0.0f;
    float attenuation0 = 1.0f, attenuation1 = 0.0f, attenuation2 = 0.0f;
};
// The material lit vertices take; their own colour stands for the diffuse part.
struct Material {
    float diffuse[4] = {1, 1, 1, 1}, ambient[4] = {1, 1, 1, 1}, specular[4] = {}, emissive[4] = {};
    float power = 0.0f;
};

struct PresentParameters {
    uint32_t backBufferWidth = 0;
    uint32_t backBufferHeight = 0;
    uint32_t backBufferFormat = 0;
    uint32_t backBufferCount = 0;
    uint32_t multiSampleType = 0;
    uint32_t swapEffect = 0;
    SDL_Window* deviceWindow = nullptr;
    int32_t windowed = 0;
    int32_t enableAutoDepthStencil = 0;
    uint32_t autoDepthStencilFormat = 0;
    uint32_t presentationInterval = 0;
};

struct Caps {
    uint32_t deviceType = 0;
    uint32_t adapterOrdinal = 0;
    uint32_t masterAdapterOrdinal = 0;
    uint32_t adapterOrdinalInGroup = 0;
    uint32_t numberOfAdaptersInGroup = 0;
    uint32_t maxTextureWidth = 0;
    uint32_t maxTextureHeight = 0;
    uint32_t numSimultaneousRTs = 0;
    uint32_t vertexShaderVersion = 0;  // 0xFFFE0300 for 3.0
    uint32_t pixelShaderVersion = 0;   // 0xFFFF0300 for 3.0
    uint32_t rasterCaps = 0;
};

struct AdapterIdentifier {
    char description[512];
    char deviceName[512];
    // The driver's own version, packed product, version, sub-version, build
    // (16 bits each, from the top), and an identifier of the driver and chip
    // pair; both 0 until a device's context is current, since only the driver
    // can tell them.
    uint64_t driverVersion = 0;
    uint8_t deviceIdentifier[16] = {};
};

struct DisplayModeInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refreshRate = 0;
    uint32_t bitsPerPixel = 0;
};

struct Viewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

struct RasterStatus {
    int32_t inVBlank = 0;
    uint32_t scanLine = 0;
};

// What went to the driver, for tests, benchmarks and the debug overlay.
struct Stats {
    uint64_t drawCalls = 0;
    uint64_t renderStateCalls = 0;
    uint64_t samplerStateCalls = 0;
    uint64_t stageStateCalls = 0;
    uint64_t transformCalls = 0;
    uint64_t textureBinds = 0;
    uint64_t clears = 0;
    uint64_t presents = 0;
    // Depth-stencil buffers made (each when its target first needed one).
    uint64_t depthStencilBuffers = 0;
    // Time spent inside the driver's map, unmap and draw calls.
    uint64_t driverNanoseconds = 0;
    // Programs of the game's warmed ahead of their first draw (WarmProgram).
    uint64_t programsWarmed = 0;
};

// Vertex declarations: the layout of a vertex as a list of elements, for
// vertices that no fixed-function code describes. Types and usages are the
// classic device's declaration numbers.
enum DeclType : uint8_t {
    DECLTYPE_FLOAT1 = 0,
    DECLTYPE_FLOAT2 = 1,
    DECLTYPE_FLOAT3 = 2,
    DECLTYPE_FLOAT4 = 3,
    DECLTYPE_D3DCOLOR = 4,  // one word 0xAARRGGBB
    DECLTYPE_UBYTE4 = 5,
};
enum DeclUsage : uint8_t {
    DECLUSAGE_POSITION = 0,
    DECLUSAGE_BLENDWEIGHT = 1,
    DECLUSAGE_BLENDINDICES = 2,
    DECLUSAGE_NORMAL = 3,
    DECLUSAGE_PSIZE = 4,
    DECLUSAGE_TEXCOORD = 5,
    DECLUSAGE_TANGENT = 6,
    DECLUSAGE_BINORMAL = 7,
    DECLUSAGE_TESSFACTOR = 8,
    DECLUSAGE_POSITIONT = 9,
    DECLUSAGE_COLOR = 10,
    DECLUSAGE_FOG = 11,
    DECLUSAGE_DEPTH = 12,
    DECLUSAGE_SAMPLE = 13,
};
struct VertexElement {
    uint32_t offset = 0;
    uint8_t type = 0;
    uint8_t usage = 0;
    uint8_t usageIndex = 0;
};
constexpr uint32_t kMaxVertexElements = 32;

// Shader programs made from GLSL text. The vertex attributes named in the
// program are tied to declaration usages by their names (in_Position,
// in_Colour, in_TextureCoord, in_Normal, ... with an index after the second of
// a kind), so that a declaration's elements reach them.
enum UniformKind : uint32_t { UNIFORM_FLOAT = 0, UNIFORM_INT = 1, UNIFORM_BOOL = 2, UNIFORM_SAMPLER = 3 };
struct ProgramUniform {
    std::string name;  // as declared (an array without its "[0]")
    int32_t location = -1;
    uint32_t kind = UNIFORM_FLOAT;
    uint32_t columns = 1, rows = 1;  // a vec3 is 3 x 1, a mat4 4 x 4
    uint32_t elements = 1;           // array length; 1 for a non-array
    int32_t samplerUnit = -1;        // samplers: the texture stage they read
};

class Texture;
class VertexBuffer;
class VertexDeclaration;
class Program;
class Device;

// The interface object: displays ("adapters"), their modes and device creation.
class Interface {
public:
    // Starts SDL's video subsystem when needed; nullptr when it cannot.
    static Interface* Create();
    void Release();

    uint32_t GetAdapterCount() const;
    bool GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier* out) const;
    bool GetDeviceCaps(uint32_t adapter, Caps* out) const;
    uint32_t GetAdapterModeCount(uint32_t adapter) const;
    bool EnumAdapterModes(uint32_t adapter, uint32_t mode, DisplayModeInfo* out) const;
    bool GetAdapterDisplayMode(uint32_t adapter, DisplayModeInfo* out) const;
    bool CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t format, bool windowed,
                                    uint32_t samples) const;
    // Creates an OpenGL 3.3 core context on the window (made with SDL_WINDOW_OPENGL)
    // and the back buffer. nullptr on failure; the reason is in LastError().
    Device* CreateDevice(uint32_t adapter, uint32_t deviceType, SDL_Window* window, uint32_t behaviourFlags,
                         PresentParameters* params);

private:
    Interface() = default;
};

// Text of the last failure of device or resource creation.
const char* LastError();

// The folder where linked programs are kept in the driver's binary form between
// runs, so that a later run need not compile them ("" keeps none: the default).
void SetProgramCacheFolder(const std::string& folder);
// Programs this process took from that folder instead of compiling them.
uint64_t ProgramsLoadedFromCache();

// Sets the OpenGL attributes a window needs before SDL_CreateWindow (the window
// layer calls it; CreateDevice sets them again before making the context).
void PrepareWindowAttributes();
// A hidden OpenGL window of its own, for tests, tools and benchmarks.
SDL_Window* CreateHiddenWindow(int width, int height);
void DestroyHiddenWindow(SDL_Window* window);
// Size in pixels of the window's drawable area.
void GetDrawableSize(SDL_Window* window, int32_t* width, int32_t* height);

struct DeviceState;

class Device {
public:
    void Release();
    uint32_t TestCooperativeLevel();
    uint32_t Reset(PresentParameters* params);
    bool GetCaps(Caps* out) const;

    // Scenes and presentation.
    uint32_t BeginScene();
    uint32_t EndScene();
    uint32_t Present();
    uint32_t GetRasterStatus(RasterStatus* out);
    // Clears the viewport rectangle of the current target; colour is ARGB.
    uint32_t Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil);
    uint32_t SetViewport(const Viewport& viewport);
    Viewport GetViewport() const;
    void GetBackBufferSize(uint32_t* width, uint32_t* height) const;
    // Whether draws to the back buffer go straight to the window's framebuffer
    // now (else to a framebuffer of its own, copied to the window at Present).
    bool BackBufferInWindow() const;
    // Waits until everything sent has been drawn.
    void Finish();
    // Hands everything sent so far to the rasteriser without waiting for it (work held for the
    // current target would otherwise wait for the next draw or the present).
    void Flush();
    // Makes the device's context current again (after other OpenGL work on this thread).
    void MakeCurrent();
    // Whether the calling thread has an OpenGL context (another thread has none: there textures
    // are not made and nothing is read back, and draws would go nowhere).
    bool ContextHere() const;

    // States.
    uint32_t SetRenderState(uint32_t state, uint32_t value);
    uint32_t GetRenderState(uint32_t state) const;
    uint32_t SetSamplerState(uint32_t stage, uint32_t type, uint32_t value);
    uint32_t SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
    uint32_t SetTransform(uint32_t type, const float* matrix16);
    // Lighting (RS_LIGHTING) lights vertices that bring normals: the ambient
    // state and the enabled lights, with the vertex colour as the diffuse.
    uint32_t SetLight(uint32_t index, const Light& light);
    uint32_t LightEnable(uint32_t index, bool on);
    uint32_t SetMaterial(const Material& material);

    // Textures: 32-bit texels, bytes blue, green, red, alpha; rows top first.
    Texture* CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format);
    uint32_t UpdateTexture(Texture* texture, uint32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                           const void* texels, uint32_t pitch);
    // A large render target released may be kept a few presented frames for
    // the next target of its size (made cleared, as any new texture).
    void ReleaseTexture(Texture* texture);
    // Deletes the render targets so kept now (before the heap is given back);
    // room in the heap for one more large target is then held again.
    void ReleaseSpareTextures();
    // The block of heap held for the next large texture (0: none), and how
    // much of it is in use already (its pages written).
    size_t HeapRoomBytes() const;
    size_t HeapRoomWrittenBytes() const;
    uint32_t SetTexture(uint32_t stage, Texture* texture);
    // Render target 0: a texture made with USAGE_RENDERTARGET, or nullptr for the back buffer.
    uint32_t SetRenderTarget(uint32_t index, Texture* target);
    // Copies a rectangle of the current target (top-left origin) as 32-bit
    // blue-green-red-alpha texels, rows top first, width x 4 bytes per row.
    uint32_t ReadPixels(int32_t x, int32_t y, uint32_t width, uint32_t height, void* out);
    // Copies a rectangle of a texture's level 0 (top-left origin) as 32-bit
    // texels, rows top first, pitch bytes apart (a multiple of 4).
    uint32_t ReadTexture(Texture* texture, uint32_t x, uint32_t y, uint32_t width, uint32_t height, void* out,
                         uint32_t pitch);
    // Copies a rectangle of the source's level 0 onto the target's level 0 at
    // (x, y), texel for texel. Source and target may be the same texture.
    // Copies the whole of a render-target texture onto the current target at
    // (x, y), texel for texel (no states, no blending). Fails for a
    // multisampled target or the source itself as the target.
    uint32_t CopyTextureToTarget(Texture* source, uint32_t x, uint32_t y);
    uint32_t CopyTextureRect(Texture* target, uint32_t x, uint32_t y, Texture* source, uint32_t sourceX,
                             uint32_t sourceY, uint32_t width, uint32_t height);

    // Vertex data.
    VertexBuffer* CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, uint32_t pool);
    void ReleaseVertexBuffer(VertexBuffer* buffer);
    // Maps bytes [offset, offset + size) for writing (size 0: to the end).
    void* Lock(VertexBuffer* buffer, uint32_t offset, uint32_t size, uint32_t flags);
    // Unmaps; written says how many bytes from the lock offset were filled
    // (everything locked when it is ~0u).
    uint32_t Unlock(VertexBuffer* buffer, uint32_t written = ~0u);
    uint32_t SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offsetBytes, uint32_t stride);
    uint32_t SetFVF(uint32_t fvf);
    uint32_t DrawPrimitive(uint32_t kind, uint32_t startVertex, uint32_t primitiveCount);
    uint32_t DrawPrimitiveUP(uint32_t kind, uint32_t primitiveCount, const void* data, uint32_t stride);

    // Vertex declarations: a declaration set here is used by the draws that
    // follow instead of the fixed-function code (SetFVF drops it again).
    VertexDeclaration* CreateVertexDeclaration(const VertexElement* elements, uint32_t count);
    void ReleaseVertexDeclaration(VertexDeclaration* declaration);
    uint32_t SetVertexDeclaration(VertexDeclaration* declaration);

    // Programs. CreateProgram compiles and links the pair; on failure it answers
    // nullptr with the compiler's or linker's log and the failing stage (0
    // vertex, 1 fragment, 2 linking). Samplers get texture stages: the one named
    // ks_BaseTexture stage 0, the others 1, 2, ... in their order.
    Program* CreateProgram(const char* vertexText, const char* fragmentText, const char* const* attributeNames,
                           uint32_t attributeCount, std::string* log, int* failingStage);
    void ReleaseProgram(Program* program);
    // Draws go through the program from now on; nullptr: the fixed-function behaviour.
    uint32_t SetProgram(Program* program);
    uint32_t GetUniformCount(const Program* program) const;
    const ProgramUniform* GetUniform(const Program* program, uint32_t index) const;
    // Writes elements array elements of a uniform from packed values (columns x
    // rows each; a matrix as 16 values of a row-vector matrix, as transforms
    // are given). More elements than the uniform holds are cut.
    uint32_t SetUniformFloats(Program* program, uint32_t index, const float* values, uint32_t elements);
    uint32_t SetUniformInts(Program* program, uint32_t index, const int32_t* values, uint32_t elements);
    // Has the driver make the program's code for the usual 2D states (blended,
    // point-sampled, clamped, no depth, a surface's texture) by a draw that
    // covers no pixel, so that a first real draw with them does not wait for it.
    // Every state is as before. Programs made and not drawn with yet are so
    // warmed by the device itself, one at a present once it has run a while.
    void WarmProgram(Program* program);

    const Stats& GetStats() const;
    void ResetStats();

private:
    friend class Interface;
    Device() = default;
    DeviceState* state = nullptr;
};

// Bytes per vertex of a fixed-function vertex code.
uint32_t StrideOfFVF(uint32_t fvf);
// The attribute location of a declaration usage and index (-1: none), and of
// an attribute name of a program.
int32_t AttributeLocation(uint32_t usage, uint32_t usageIndex);
int32_t AttributeLocationOfName(const char* name);
// Vertices drawn for a primitive count of a kind.
uint32_t VerticesOfPrimitives(uint32_t kind, uint32_t primitiveCount);

}  // namespace gpu
