// Device internals shared by the files of platform/gpu.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <initializer_list>
#include <thread>
#include <vector>

#include "platform/gpu/Gpu.h"
#include "platform/gpu/Gpu_GL.h"

namespace gpu {

// What a depth-stencil buffer is known to hold everywhere: the values of its
// last whole clear, until a draw that tests depth or stencil may have changed
// them. A clear to what it already holds is left out (a large part of a
// software rasterizer's frame).
struct DepthStencilContents {
    bool depthKnown = false, stencilKnown = false;
    float depth = 0.0f;
    uint32_t stencil = 0;
};
// A target's depth-stencil buffer is made when something first needs it: a draw
// that tests depth or stencil, or a clear of part of it. Until then the target
// holds the values of its last whole clear (zero before any), which the new
// buffer is cleared to. A 2D game that tests neither so saves four bytes a
// pixel of every surface and of the back buffer (a software rasteriser holds
// and zeroes every one of them).
constexpr DepthStencilContents kUnmadeDepthStencil{true, true, 0.0f, 0};

// Every texture and target stores four bytes a texel in blue, green, red,
// alpha order, as the device's texels arrive and leave and as the window
// holds them. The unsized internal format with that order lets the driver keep
// it (a sized RGBA8 is stored red first): uploads and read-backs are then
// plain copies, and so are copies from a target to the back buffer and from
// the back buffer to the window, which a software rasteriser otherwise does as
// a converting pass over every pixel. The same eight bits a channel either way.
constexpr GLint kTexelInternalFormat = GL_RGBA;

class Texture {
public:
    GLuint name = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 1;
    uint32_t usage = 0;
    GLuint framebuffer = 0;   // render targets: their framebuffer
    GLuint depthStencil = 0;  // render targets: depth-stencil renderbuffer, 0 until first needed
    GLuint rasterGuard = 0;   // render targets: see AttachRasterGuard
    DepthStencilContents depthStencilContents;
};

class VertexBuffer {
public:
    GLuint name = 0;
    uint32_t bytes = 0;
    uint32_t usage = 0;
    uint32_t fvf = 0;
    uint8_t* mapped = nullptr;
    uint32_t lockOffset = 0;
    uint32_t lockSize = 0;
};

class VertexDeclaration {
public:
    std::vector<VertexElement> elements;
};

class Program {
public:
    GLuint name = 0;
    GLint pixel = -1;  // the half-pixel and y-flip adjustment added to its vertex stage
    // Its fragment stage reads something that runs the other way in the window's
    // framebuffer (the pixel's position, a slope along y): drawn onto the back
    // buffer it takes the back buffer out of the window (LeaveWindow).
    bool readsWindowOrientation = false;
    std::vector<ProgramUniform> uniforms;
};

// Vertex attribute locations the device uses (OpenGL guarantees 16).
constexpr GLuint kAttributeLocations = 16;

// Program index of the device while a program of the game's is in use.
constexpr int kProgramUser = -2;

// The fixed-function program: vertex colour and texel combined as stage 0 says,
// alpha test, fog. One source compiled in variants that leave out what the
// states in effect do not use (a software rasterizer pays for every branch on
// every pixel): flat or smooth colour, with or without texture, alpha test,
// fog, and stage 0's usual product of texel and colour written out in place of
// the choice of operations.
constexpr int kProgramFlat = 1, kProgramTexture = 2, kProgramAlphaTest = 4, kProgramFog = 8, kProgramLighting = 16,
              kProgramModulate = 32;
constexpr int kProgramVariants = 64;
constexpr int kProgramEverything = kProgramTexture | kProgramAlphaTest | kProgramFog;

struct FixedProgram {
    GLuint program = 0;
    bool failed = false;
    GLint worldView = -1, projection = -1, pixel = -1, texture = -1;
    GLint colourOp = -1, alphaOp = -1;
    GLint alphaFunc = -1, alphaRef = -1;
    GLint fogMode = -1, fogSource = -1, fogColour = -1, fogStart = -1, fogEnd = -1;
    GLint world = -1, ambient = -1, lightCount = -1, lightDiffuse = -1, lightPosition = -1, lightDirection = -1,
          lightAttenuation = -1;
};

bool BuildFixedProgram(const GLFunctions& gl, int variant, FixedProgram* out, std::string* error);
// Compiles a program's two stages; false, with nothing left made, the
// compiler's log in *log and the failing stage (0 vertex, 1 fragment) in
// *failingStage, when either does not compile.
bool CompileStages(const GLFunctions& gl, const std::string& vertexText, const std::string& fragmentText, GLuint* vs,
                   GLuint* fs, std::string* log, int* failingStage);
// Links two compiled stages into a new program (bind names its inputs and
// outputs first), then detaches and deletes the stages: a stage still attached
// keeps the compiler's whole tree of it in memory for as long as the program
// lives, though nothing reads it again. 0, with the driver's log in *log, when
// the link fails.
GLuint LinkStages(const GLFunctions& gl, GLuint vs, GLuint fs, const std::function<void(GLuint)>& bind,
                  std::string* log);

// Linked programs kept between runs in the folder given to SetProgramCacheFolder
// (Gpu_ProgramCache.cpp). The key names a program by the driver and its texts.
struct ProgramCacheKey {
    uint64_t low, high;
};
ProgramCacheKey ProgramCacheKeyOf(const GLFunctions& gl, std::initializer_list<std::string_view> parts);
// The program kept under the key, linked; 0 when there is none the driver takes.
GLuint LoadCachedProgram(const GLFunctions& gl, const ProgramCacheKey& key);
// Before the link of a program that will be stored.
void PrepareProgramForCache(const GLFunctions& gl, GLuint program);
void StoreCachedProgram(const GLFunctions& gl, const ProgramCacheKey& key, GLuint program);

// A software rasteriser takes each texture's memory from the heap and fills it
// with zeros itself; a target larger than anything freed before it lands on
// pages never used, and on a virtual machine faulting 8 MB of those in costs
// tens of milliseconds on the thread that makes it. So, some frames after
// the device starts and again after the heap was given back, the device holds a
// block of the heap the size of its largest target whose pages a helper thread
// of the lowest priority writes meanwhile; the next large texture made with no
// spare to take is preceded by giving the block back, and the driver's
// allocation finds those pages in use. It costs the memory of that one target
// ahead of time. Large targets come in bursts, as a room starts; room not taken
// within kHeapRoomHeldFrames presents is given back, its pages to the system
// too, and not held again before the heap is next given back: a long stretch
// of play does not keep a target's memory for one that may never come.
struct HeapRoom {
    void* block = nullptr;
    size_t bytes = 0;
    uint64_t madeAt = 0;  // presentCount when it was made
    std::thread filler;
    std::atomic<bool> stop{false};
    std::atomic<size_t> written{0};  // bytes whose pages the helper has written
};
constexpr uint64_t kHeapRoomAfterFrames = 30;
constexpr uint64_t kHeapRoomHeldFrames = 300;
// Slack above the target's texels for the driver's own rounding and headers.
constexpr size_t kHeapRoomSlack = size_t{256} << 10;
// A software rasteriser compiles a program's machine code for each set of
// states it is first drawn with, on the drawing thread, at that draw: tens of
// milliseconds for a program of the game's, in whatever frame first uses it (a
// room's first frame, already the longest). The device warms the programs made
// and not drawn with yet, one at a present from this frame on (after start-up's
// frames, in those of the rooms before the one that needs it).
constexpr uint64_t kWarmProgramsAfterFrames = 30;
// Takes a program off the list of those to warm (drawn with, warmed or released).
void ForgetColdProgram(DeviceState* s, Program* p);

struct DeviceState {
    GLFunctions gl;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    PresentParameters params;
    Caps caps;
    Stats stats;

    // Back buffer. When it is single-sampled and of the window's drawable size it
    // is the window's own framebuffer (backInWindow): draws land where the window
    // shows them and Present is the swap alone, with no full-screen copy and no
    // texture of its own beside the window's. That framebuffer holds its bottom
    // row first: the clip origin is put at the top while drawing there (so that
    // positions, edges and facing come out as on a target stored top row first),
    // and viewports, scissors, reads and copies of the back buffer are mirrored
    // in y. What it cannot do (a depth-stencil buffer, a program whose fragment
    // stage depends on the rows' direction, another size) moves the back buffer
    // into a framebuffer object of its own with the picture so far (LeaveWindow),
    // until the next Reset decides again.
    // In that form: colour and depth-stencil renderbuffers, multisampled when
    // asked, and then resolved into a plain framebuffer for reads and Present.
    // The depth-stencil one is made when first needed, as a render target's.
    // Its colour is a texture when single-sampled, a renderbuffer when multisampled.
    bool backInWindow = false;
    // The window's framebuffer has eight bits of each channel, alpha too, so that
    // it holds exactly what the back buffer's own texture would.
    bool windowHoldsBackBuffer = false;
    // The back buffer has the window's size but the window's framebuffer did not
    // have it yet when it was made (the driver learns of a new size later): the
    // presents that follow look again, a few times, and move it into the window.
    uint32_t windowRetries = 0;
    GLuint backFramebuffer = 0, backColour = 0, backTexture = 0, backDepth = 0, backRasterGuard = 0;
    GLuint resolveFramebuffer = 0, resolveColour = 0;
    uint32_t backWidth = 0, backHeight = 0;
    // The stencil buffers that keep draws off the rasteriser's rectangle path
    // (AttachRasterGuard). No draw reads or writes them, so targets share one
    // as large as both: a framebuffer's area is the smallest of its attachments.
    struct RasterGuard {
        GLuint name;
        uint32_t width, height, users;
    };
    std::vector<RasterGuard> rasterGuards;
    // Guards are stencil buffers unless the driver refused the first (see AttachRasterGuard).
    bool guardIsDepth = false, guardFormatKnown = false;
    uint32_t samples = 0;
    DepthStencilContents backDepthStencil;
    // Large render targets released lately, still whole (texture, framebuffer,
    // guard), for the next target of the same size (see TakeSpareTarget).
    struct SpareTarget {
        Texture* texture;
        uint64_t released;  // presentCount when it was released
    };
    std::vector<SpareTarget> spareTargets;
    uint64_t presentCount = 0;
    HeapRoom heapRoom;
    // What Device::WarmProgram draws into and samples (made on first use).
    Texture* warmTarget = nullptr;
    Texture* warmTexture = nullptr;
    // Programs of the game's made and not drawn with yet, oldest first.
    std::vector<Program*> coldPrograms;
    // The fixed program's textured draw with a surface's kind of texture (sides
    // that are not powers of two) is still to be made ready ahead of its use.
    bool fixedSurfaceDrawCold = true;
    bool heapRoomWanted = true;      // made at a present once the device has run a while
    uint64_t largestTargetBytes = 0;  // of the render targets made so far

    Texture* renderTarget = nullptr;  // nullptr: the back buffer
    // Framebuffers that textures are attached to for reads and copies (made on first use).
    GLuint readFramebuffer = 0, copyFramebuffer = 0;
    Viewport viewport;
    bool inScene = false;

    // States as last set.
    uint32_t renderStates[kRenderStateSlots] = {};
    uint32_t samplerStates[kSamplerStages][16] = {};
    uint32_t stageStates[32] = {};
    float world[16], view[16], projection[16];
    Light lights[kMaxLights];
    bool lightEnabled[kMaxLights] = {};
    Material material;
    bool transformsDirty = true;
    bool uniformsDirty = true;
    bool projectionAffine = true;

    GLuint samplers[kSamplerStages] = {};
    Texture* textures[kSamplerStages] = {};

    FixedProgram programs[kProgramVariants];
    int currentProgram = -1;
    Program* program = nullptr;  // a program of the game's in use, or none
    bool programPixelDirty = true;
    VertexDeclaration* declaration = nullptr;

    // Vertex input: one array object, re-pointed when the source changes.
    GLuint vertexArray = 0;
    VertexBuffer* streamBuffer = nullptr;
    uint32_t streamOffset = 0, streamStride = 0;
    uint32_t fvf = 0;
    GLuint boundArrayBuffer = 0;
    uint32_t layoutBuffer = 0, layoutBase = 0, layoutStride = 0, layoutFvf = 0;
    const VertexDeclaration* layoutDeclaration = nullptr;
    bool layoutValid = false;
    // Every attribute reads the one buffer binding 0 (OpenGL 4.3): another
    // buffer, offset or stride re-points that binding alone, in one call, the
    // attributes' formats kept. 1 yes, 0 no (a pointer for each attribute), -1
    // not decided yet (at the first draw).
    int sharedBinding = -1;
    // The array object has been made a streaming one (see StreamArrays).
    bool arraysStreaming = false;
    // DrawPrimitiveUP copies into this ring.
    GLuint upBuffer = 0;
    uint32_t upBytes = 0, upUsed = 0;
};

// Adds the time of one driver call to the statistics.
class DriverTimer {
public:
    explicit DriverTimer(Stats& stats) : stats_(stats), start_(std::chrono::steady_clock::now()) {}
    ~DriverTimer() {
        stats_.driverNanoseconds += static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count());
    }
    DriverTimer(const DriverTimer&) = delete;
    DriverTimer& operator=(const DriverTimer&) = delete;

private:
    Stats& stats_;
    std::chrono::steady_clock::time_point start_;
};

GLenum BlendFactor(uint32_t value);
GLenum CompareFunction(uint32_t value);
GLenum StencilOperation(uint32_t value);

// Creates (or re-creates) the back buffer of the parameters' size and samples.
bool CreateBackBuffer(DeviceState* s, std::string* error);
void DestroyBackBuffer(DeviceState* s);
// Binds the framebuffer of the current render target for drawing.
void BindTargetFramebuffer(DeviceState* s);
// Draws go to the window's framebuffer (rows bottom first) now.
inline bool DrawingToWindow(const DeviceState* s) { return s->renderTarget == nullptr && s->backInWindow; }
// The first row in the window's framebuffer of rows [y, y + height) of the back buffer.
inline GLint WindowRow(const DeviceState* s, uint32_t y, uint32_t height) {
    return static_cast<GLint>(s->backHeight) - static_cast<GLint>(y + height);
}
constexpr uint32_t kWindowRetries = 8;
// Moves the back buffer out of the window into a framebuffer object of its own,
// the picture drawn so far copied over; nothing when it is there already.
void LeaveWindow(DeviceState* s);
// Re-applies what depends on whether the target is the window's framebuffer.
void ApplyTargetOrientation(DeviceState* s);
// Attaches a stencil buffer that no draw tests to the bound single-sampled
// target. The software rasteriser takes its rectangle path only on a target
// without depth or stencil, and that path decides which texel an edge pixel samples
// differently from its triangle path (a whole row or column of a point-sampled
// sprite drawn on pixel centres, several steps of colour where many blended
// quads overlap), so that with it a picture would depend on the target's
// format. With the guard every draw goes the one way whatever the format, and
// the targets can keep the texel order that makes copies between them and the
// window plain moves (the draws themselves are slower with such a buffer
// attached: the game's frames still gain). One byte a pixel (the driver fills
// it when it is made, so every byte is resident), shared by every target it
// covers (two bytes where the driver takes no framebuffer with a stencil
// buffer alone: a depth guard then); replaced by a real depth-stencil buffer
// when one is made.
void AttachRasterGuard(DeviceState* s, GLuint* name, uint32_t width, uint32_t height);
// Gives up a target's share of its guard (*name), freed with its last user.
void ReleaseRasterGuard(DeviceState* s, GLuint* name);
// Where guards are attached: the stencil attachment, or depth where the driver refused that.
GLenum GuardAttachment(const DeviceState* s);
void ApplyAllStates(DeviceState* s);
// A software rasteriser fills every new texture with zeros itself, on memory it
// has just taken from the heap: for a full-screen target that is several
// megabytes of fresh pages faulted in on the calling thread, the slowest part of
// a frame that makes one. A room that frees its surfaces and makes others of the
// same size would pay it for each, so a released render target of at least
// kSpareTargetBytes, without a depth-stencil buffer of its own, is kept whole
// for kSpareTargetFrames presented frames; a target of the same size made in
// that time takes it, cleared to zeros (what a new texture reads) by a clear of
// the rasteriser on memory already resident.
constexpr uint64_t kSpareTargetBytes = uint64_t{1} << 20;
constexpr uint64_t kSpareTargetFrames = 2;
constexpr size_t kMostSpareTargets = 2;
// Keeps t as a spare when it is one; false when it must be deleted.
bool KeepSpareTarget(DeviceState* s, Texture* t);
// A spare of that size, cleared, or nullptr.
Texture* TakeSpareTarget(DeviceState* s, uint32_t width, uint32_t height);
// Deletes the spares released before presentCount - frames (all of them with 0).
void DropSpareTargets(DeviceState* s, uint64_t frames);
// Takes the block of heap room (when none is held) and starts its helper.
void MakeHeapRoom(DeviceState* s, size_t bytes);
// Stops the helper and gives the block back to the heap; with pagesToo its pages
// also go back to the system (the block is not about to be taken up).
void GiveHeapRoom(DeviceState* s, bool pagesToo = false);
// Deletes a texture's device objects and the texture.
void DeleteTexture(DeviceState* s, Texture* t);
void SetLastError(const std::string& text);

}  // namespace gpu
