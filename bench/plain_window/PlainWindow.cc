// The yardstick of the start-up and memory benchmarks: a plain SDL2 + OpenGL program that opens a
// window of the given size with the same context the runner asks for, clears it and presents one
// frame; with "audio" it also opens the default sound device and a context on it first, as the game
// does (the memory floor: OpenAL Soft's context holds its mixing buffers, about 9 MB).
//
//   plain_window WIDTH HEIGHT REPORT [audio]   writes "first_present_ns T" and "peak_rss_kb KB" to REPORT
#include <AL/alc.h>
#include <SDL2/SDL.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "audio") == 0)) {
        std::fprintf(stderr, "usage: plain_window WIDTH HEIGHT REPORT [audio]\n");
        return 2;
    }
    ALCdevice* sound = nullptr;
    ALCcontext* soundContext = nullptr;
    if (argc == 5) {
        sound = alcOpenDevice(nullptr);
        soundContext = sound != nullptr ? alcCreateContext(sound, nullptr) : nullptr;
        if (soundContext == nullptr || alcMakeContextCurrent(soundContext) == ALC_FALSE) {
            std::fprintf(stderr, "plain_window: no sound device\n");
            return 1;
        }
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "plain_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("plain", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::atoi(argv[1]),
                                          std::atoi(argv[2]), SDL_WINDOW_OPENGL);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        std::fprintf(stderr, "plain_window: %s\n", SDL_GetError());
        return 1;
    }
    // The three calls through SDL's loader, as the runner reaches OpenGL.
    auto clearColor = reinterpret_cast<void (*)(float, float, float, float)>(SDL_GL_GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<void (*)(unsigned)>(SDL_GL_GetProcAddress("glClear"));
    auto finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    if (clearColor == nullptr || clear == nullptr || finish == nullptr) return 1;
    clearColor(0.f, 0.f, 0.f, 1.f);
    clear(0x00004000u);  // the colour buffer
    SDL_GL_SwapWindow(window);
    finish();
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    std::FILE* report = std::fopen(argv[3], "w");
    if (report == nullptr) return 1;
    std::fprintf(report, "first_present_ns %lld\n", now.tv_sec * 1000000000LL + now.tv_nsec);
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) std::fprintf(report, "peak_rss_kb %ld\n", std::atol(line.c_str() + 6));
    std::fclose(report);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    if (soundContext != nullptr) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(soundContext);
        alcCloseDevice(sound);
    }
    return 0;
}
