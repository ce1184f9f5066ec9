// Deliberate data races on pixel blocks handed to the GL driver, run only in the ThreadSanitizer
// build: the suppressions file must let them through. A worker writes a block while the main
// thread uploads it, once through glTexImage2D and once through glTexSubImage2D (the device's
// texture updates); the driver reads the block with a memcpy of its own, so the reading side of
// each report has the driver's frame under the interceptor. A line that hid every report with a
// driver frame in it would hide both. The races live here and nowhere else.
#include <SDL.h>
#include <SDL_opengl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int kSide = 64;

// Relaxed on purpose: it tells the main thread when to upload without ordering the worker's writes.
std::atomic<bool> g_Written{false};

// Two functions, so that the two races are two reports, each naming its writer.
__attribute__((noinline)) void FillBlockForImage(std::vector<unsigned char>& block) {
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7);
    g_Written.store(true, std::memory_order_relaxed);
}

__attribute__((noinline)) void FillBlockForSubImage(std::vector<unsigned char>& block) {
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 13);
    g_Written.store(true, std::memory_order_relaxed);
}

// The worker fills the block; the main thread uploads it as soon as it sees the flag, before join.
template <typename Fill, typename Upload>
void RaceOnce(Fill fill, Upload upload) {
    std::vector<unsigned char> block(size_t{kSide} * kSide * 4);
    g_Written.store(false, std::memory_order_relaxed);
    std::thread worker([&] { fill(block); });
    while (!g_Written.load(std::memory_order_relaxed)) std::this_thread::yield();
    upload(block.data());
    worker.join();
}

}  // namespace

int main() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL could not start: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_Window* window = SDL_CreateWindow("upload race", 0, 0, kSide, kSide, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        std::fprintf(stderr, "no GL context: %s\n", SDL_GetError());
        return 1;
    }
    // Through the driver's own entry points, as the device calls them.
    auto genTextures = reinterpret_cast<decltype(&glGenTextures)>(SDL_GL_GetProcAddress("glGenTextures"));
    auto bindTexture = reinterpret_cast<decltype(&glBindTexture)>(SDL_GL_GetProcAddress("glBindTexture"));
    auto texImage = reinterpret_cast<decltype(&glTexImage2D)>(SDL_GL_GetProcAddress("glTexImage2D"));
    auto texSubImage = reinterpret_cast<decltype(&glTexSubImage2D)>(SDL_GL_GetProcAddress("glTexSubImage2D"));
    auto finish = reinterpret_cast<decltype(&glFinish)>(SDL_GL_GetProcAddress("glFinish"));
    auto getError = reinterpret_cast<decltype(&glGetError)>(SDL_GL_GetProcAddress("glGetError"));
    if (!genTextures || !bindTexture || !texImage || !texSubImage || !finish || !getError) {
        std::fprintf(stderr, "the driver lacks an entry\n");
        return 1;
    }
    GLuint names[2] = {0, 0};
    genTextures(2, names);

    RaceOnce(FillBlockForImage, [&](const void* texels) {
        bindTexture(GL_TEXTURE_2D, names[0]);
        texImage(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
    });
    bindTexture(GL_TEXTURE_2D, names[1]);
    texImage(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    RaceOnce(FillBlockForSubImage, [&](const void* texels) {
        texSubImage(GL_TEXTURE_2D, 0, 0, 0, kSide, kSide, GL_BGRA, GL_UNSIGNED_BYTE, texels);
    });
    finish();
    const GLenum error = getError();

    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    if (error != GL_NO_ERROR) {
        std::fprintf(stderr, "the uploads failed: GL error 0x%x\n", error);
        return 1;
    }
    std::printf("both blocks uploaded\n");
    return 0;
}
