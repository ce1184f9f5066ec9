// Device textures, render targets, read-back and vertex buffers.
#include <cstring>
#include <new>
#include <vector>

#include "platform/gpu/Gpu_Internal.h"

namespace gpu {
namespace {

// Whether OpenGL can be reached from the calling thread. Without a context there every call does
// nothing: a texture would get the name 0 and a read-back would answer untouched memory as pixels.
bool ContextHere() { return SDL_GL_GetCurrentContext() != nullptr; }

// The name bound last is remembered so that binding it again costs no driver call. This holds only
// while every GL_ARRAY_BUFFER binding in this context goes through here or updates
// boundArrayBuffer as well; ReleaseVertexBuffer does the latter when it deletes the bound buffer.
void BindArrayBuffer(DeviceState* s, GLuint name) {
    if (s->boundArrayBuffer != name) {
        s->gl.BindBuffer(GL_ARRAY_BUFFER, name);
        s->boundArrayBuffer = name;
    }
}

}  // namespace

// The gpu:: is needed: inside the class the bare name finds this method first, and the call would
// recurse without end.
bool Device::ContextHere() const { return gpu::ContextHere(); }

// Makes the storage of every level without filling it, or hands back a spare target of the same
// size. Null means failure, with the reason in the last error. The caller gives the texture back
// through ReleaseTexture, which also clears the device's references to it.
Texture* Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format) {
    DeviceState* s = state;
    const GLFunctions& gl = s->gl;
    if (!ContextHere()) {
        SetLastError("no OpenGL context on this thread");
        return nullptr;
    }
    if (width == 0 || height == 0 || width > s->caps.maxTextureWidth || height > s->caps.maxTextureHeight ||
        format != FMT_A8R8G8B8) {
        SetLastError("unsupported texture size or format");
        return nullptr;
    }
    // Zero levels asks for the whole chain down to 1x1. For 256x64 the loop halves eight times
    // until the width is 1, giving 9 levels; the height has reached 0 by then, which does not keep
    // the loop running.
    if (levels == 0) {
        levels = 1;
        for (uint32_t w = width, h = height; w > 1 || h > 1; w >>= 1, h >>= 1) ++levels;
    }
    // Only single-level targets are looked for, because KeepSpareTarget takes no others. A spare
    // keeps its GL objects, so nothing but its usage has to be set.
    if ((usage & USAGE_RENDERTARGET) != 0 && levels == 1) {
        if (Texture* spare = TakeSpareTarget(s, width, height)) {
            spare->usage = usage;
            return spare;
        }
    }
    // Four bytes a texel over all levels, with a side never below 1: 4x2 with three levels is 32 +
    // 8 + 4 = 44 bytes. The first factor is widened to 64 bits so that the product cannot wrap.
    uint64_t bytes = 0;
    for (uint32_t level = 0; level < levels; ++level)
        bytes += uint64_t{width >> level ? width >> level : 1} * (height >> level ? height >> level : 1) * 4;
    if ((usage & USAGE_RENDERTARGET) != 0 && bytes > s->largestTargetBytes) s->largestTargetBytes = bytes;
    // The held room goes back to the heap just before the driver takes this
    // texture's memory, which then lands on pages already in use.
    if (bytes >= kSpareTargetBytes && bytes <= s->heapRoom.bytes) GiveHeapRoom(s);
    auto* t = new Texture();
    t->width = width;
    t->height = height;
    t->levels = levels;
    t->usage = usage;
    gl.GenTextures(1, &t->name);
    // Unit 0 serves as the working unit for uploads, so its binding is disturbed here and put back
    // below.
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, t->name);
    for (uint32_t level = 0; level < levels; ++level) {
        GLsizei w = static_cast<GLsizei>(width >> level ? width >> level : 1);
        GLsizei h = static_cast<GLsizei>(height >> level ? height >> level : 1);
        gl.TexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), kTexelInternalFormat, w, h, 0, GL_BGRA,
                      GL_UNSIGNED_BYTE, nullptr);
    }
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL's default top level is 1000. Without this limit a texture with fewer levels than a full
    // chain would be incomplete under a mipmapping filter and could not be sampled.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    // Stage 0 gets back what textures[0] records. SetTexture skips a bind when the record already
    // matches, so a difference between record and GL would make later draws sample the wrong
    // texture.
    gl.BindTexture(GL_TEXTURE_2D, s->textures[0] ? s->textures[0]->name : 0);
    // From here on a non-zero framebuffer name is what marks a texture as a render target:
    // SetRenderTarget, KeepSpareTarget and CopyTextureToTarget all test it.
    if (usage & USAGE_RENDERTARGET) {
        gl.GenFramebuffers(1, &t->framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, t->framebuffer);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->name, 0);
        AttachRasterGuard(s, &t->rasterGuard, width, height);
        // Its depth-stencil buffer is made when first needed (MakeDepthStencil).
        t->depthStencilContents = kUnmadeDepthStencil;
        // The status is asked while the new framebuffer is still bound; the next line puts the
        // current target's back.
        bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        BindTargetFramebuffer(s);
        if (!complete) {
            SetLastError("render target framebuffer is incomplete");
            ReleaseTexture(t);
            return nullptr;
        }
    }
    return t;
}

// Replaces a rectangle of one level from BGRA rows that lie pitch bytes apart. A rectangle that
// does not fit inside the level is refused whole, not clipped.
uint32_t Device::UpdateTexture(Texture* t, uint32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                               const void* texels, uint32_t pitch) {
    DeviceState* s = state;
    const GLFunctions& gl = s->gl;
    if (t == nullptr || texels == nullptr || level >= t->levels) return ERR_INVALIDCALL;
    uint32_t lw = t->width >> level ? t->width >> level : 1, lh = t->height >> level ? t->height >> level : 1;
    // The position is checked first, so the subtractions cannot wrap below zero. In a level 64
    // wide, x = 60 leaves 4 texels and a width of 8 is refused. Since width is then at most the
    // level's, width * 4 stays small too.
    if (x > lw || y > lh || width > lw - x || height > lh - y || pitch < width * 4) return ERR_INVALIDCALL;
    if (width == 0 || height == 0) return OK;
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, t->name);
    // GL counts the row length in texels, not bytes: a pitch of 1024 becomes 256.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / 4));
    gl.TexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), static_cast<GLint>(x), static_cast<GLint>(y),
                     static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE, texels);
    // This setting belongs to the context, not the texture. Left in place, it would make later
    // uploads step through their rows with this pitch; 0 means rows as wide as the upload.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.BindTexture(GL_TEXTURE_2D, s->textures[0] ? s->textures[0]->name : 0);
    return OK;
}

// Takes the texture out of every place the device refers to it, then keeps it as a spare or
// deletes it. The caller's pointer is finished either way. Null is accepted and does nothing.
void Device::ReleaseTexture(Texture* t) {
    DeviceState* s = state;
    if (t == nullptr) return;
    // A pointer left in textures[] would be dangerous after the delete: a new texture could get
    // the same address, and SetTexture would take it for already bound.
    for (int stage = 0; stage < kSamplerStages; ++stage)
        if (s->textures[stage] == t) SetTexture(static_cast<uint32_t>(stage), nullptr);
    // Falls back to the back buffer, which also resets the viewport to its whole size.
    if (s->renderTarget == t) SetRenderTarget(0, nullptr);
    // When KeepSpareTarget answers true, the spare list owns the texture; otherwise it is still
    // ours to delete.
    if (!KeepSpareTarget(s, t)) DeleteTexture(s, t);
}

void Device::ReleaseSpareTextures() {
    // An age of 0 drops every spare, however recently it was released.
    DropSpareTargets(state, 0);
    // The heap is about to be given back: room for one more large target is
    // held again, from the next presents on.
    state->heapRoomWanted = true;
}

size_t Device::HeapRoomBytes() const { return state->heapRoom.bytes; }

size_t Device::HeapRoomWrittenBytes() const {
    // Without a held block the answer is 0, whatever the counter still says.
    return state->heapRoom.block != nullptr ? state->heapRoom.written.load() : 0;
}

// Frees the GL objects and the record itself, but does not look for references in the device.
// ReleaseTexture clears those first, and spares have already been through it.
void DeleteTexture(DeviceState* s, Texture* t) {
    const GLFunctions& gl = s->gl;
    if (t->framebuffer) gl.DeleteFramebuffers(1, &t->framebuffer);
    if (t->depthStencil) gl.DeleteRenderbuffers(1, &t->depthStencil);
    ReleaseRasterGuard(s, &t->rasterGuard);
    if (t->name) gl.DeleteTextures(1, &t->name);
    delete t;
}

// Takes ownership and answers true only for a large single-level target that has no depth-stencil
// buffer; on false the caller still owns the texture.
bool KeepSpareTarget(DeviceState* s, Texture* t) {
    if (t->framebuffer == 0 || t->levels != 1 || t->depthStencil != 0 ||
        uint64_t{t->width} * t->height * 4 < kSpareTargetBytes)
        return false;
    // Spares are appended as they are released and erased without reordering, so the front one has
    // waited longest and makes room.
    if (s->spareTargets.size() >= kMostSpareTargets) {
        DeleteTexture(s, s->spareTargets.front().texture);
        s->spareTargets.erase(s->spareTargets.begin());
    }
    // The present count at release is what DropSpareTargets later measures the age from.
    s->spareTargets.push_back({t, s->presentCount});
    return true;
}

// Searches from the most recently released spare backwards for an exact size match. The entry
// leaves the list before the texture is returned, so the caller becomes its only owner.
Texture* TakeSpareTarget(DeviceState* s, uint32_t width, uint32_t height) {
    auto& spares = s->spareTargets;
    for (size_t i = spares.size(); i-- > 0;) {
        Texture* t = spares[i].texture;
        if (t->width != width || t->height != height) continue;
        spares.erase(spares.begin() + static_cast<std::ptrdiff_t>(i));
        // Zeros everywhere, as the driver fills a texture it makes; its
        // depth-stencil buffer is again to be made when first needed.
        const GLFunctions& gl = s->gl;
        gl.BindFramebuffer(GL_FRAMEBUFFER, t->framebuffer);
        // A clear obeys the colour mask, so a channel masked off by the current render state would
        // keep the old picture's values.
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        // Puts the render state's mask back, with bits 1, 2, 4 and 8 for red, green, blue and
        // alpha: a value of 7 leaves alpha writes off.
        const uint32_t m = s->renderStates[RS_COLORWRITEENABLE];
        gl.ColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
        BindTargetFramebuffer(s);
        t->depthStencilContents = kUnmadeDepthStencil;
        return t;
    }
    return nullptr;
}

// Deletes spares released more than the given number of presents ago, or all of them for 0. With
// frames = 3, one released at present 97 survives present 100 (3 is not more than 3) and goes at
// 101.
void DropSpareTargets(DeviceState* s, uint64_t frames) {
    auto& spares = s->spareTargets;
    for (size_t i = 0; i < spares.size();) {
        if (frames == 0 || s->presentCount - spares[i].released > frames) {
            DeleteTexture(s, spares[i].texture);
            // Erasing moves the next spare into slot i, so the index advances only when an entry
            // is kept.
            spares.erase(spares.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// Binds a texture to a stage, or nothing for null. Rebinding the same one returns early and is not
// counted in the statistics.
uint32_t Device::SetTexture(uint32_t stage, Texture* t) {
    DeviceState* s = state;
    if (stage >= static_cast<uint32_t>(kSamplerStages)) return ERR_INVALIDCALL;
    if (s->textures[stage] == t) return OK;
    ++s->stats.textureBinds;
    s->gl.ActiveTexture(GL_TEXTURE0 + stage);
    s->gl.BindTexture(GL_TEXTURE_2D, t ? t->name : 0);
    // Unit 0 is left active whatever stage was set, so that code binding without choosing a unit
    // works on stage 0.
    s->gl.ActiveTexture(GL_TEXTURE0);
    // Only a change between some texture and none at stage 0 marks the uniforms; swapping one
    // texture for another does not. The test needs the old pointer, so it stands before the
    // assignment.
    if (stage == 0 && (s->textures[0] == nullptr) != (t == nullptr)) s->uniformsDirty = true;
    s->textures[stage] = t;
    return OK;
}

// Null selects the back buffer. Setting the target that is already current is not skipped: it
// still resets the viewport and depth range, so a caller's own viewport has to be set afterwards.
uint32_t Device::SetRenderTarget(uint32_t index, Texture* target) {
    DeviceState* s = state;
    if (index != 0) return ERR_INVALIDCALL;
    if (target != nullptr && target->framebuffer == 0) return ERR_INVALIDCALL;
    // Taken before renderTarget changes, since the comparison at the end needs the state as it
    // was.
    const bool wasWindow = DrawingToWindow(s);
    s->renderTarget = target;
    BindTargetFramebuffer(s);
    // As with the classic device, a new target 0 gets a viewport of its whole size.
    s->viewport = Viewport{0, 0, target ? target->width : s->backWidth, target ? target->height : s->backHeight,
                           0.0f, 1.0f};
    // The whole target: the same rectangle whichever way its rows run. The
    // vertex stages' pixel adjustment follows the target's size, and the clip
    // origin changes between the window's framebuffer and the rest.
    s->gl.Viewport(0, 0, static_cast<GLsizei>(s->viewport.width), static_cast<GLsizei>(s->viewport.height));
    s->gl.DepthRange(0.0, 1.0);
    s->uniformsDirty = true;
    s->programPixelDirty = true;
    if (wasWindow != DrawingToWindow(s)) ApplyTargetOrientation(s);
    return OK;
}

// Copies a rectangle of the current target into out as BGRA, top row first and without gaps
// between rows, so out must hold width * height * 4 bytes.
uint32_t Device::ReadPixels(int32_t x, int32_t y, uint32_t width, uint32_t height, void* out) {
    DeviceState* s = state;
    const GLFunctions& gl = s->gl;
    uint32_t tw = s->renderTarget ? s->renderTarget->width : s->backWidth;
    uint32_t th = s->renderTarget ? s->renderTarget->height : s->backHeight;
    // The negative checks come before the casts; a negative x turned unsigned would be a huge
    // number.
    if (out == nullptr || x < 0 || y < 0 || static_cast<uint32_t>(x) > tw || static_cast<uint32_t>(y) > th ||
        width > tw - static_cast<uint32_t>(x) || height > th - static_cast<uint32_t>(y) || !ContextHere())
        return ERR_INVALIDCALL;
    if (width == 0 || height == 0) return OK;
    if (DrawingToWindow(s)) {
        // The window's rows run bottom to top: the rectangle mirrored, its rows
        // turned back into reading order.
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        gl.ReadBuffer(GL_BACK);
        gl.ReadPixels(x, WindowRow(s, static_cast<uint32_t>(y), height), static_cast<GLsizei>(width),
                      static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE, out);
        auto* rows = static_cast<uint8_t*>(out);
        const size_t pitch = size_t{width} * 4;
        std::vector<uint8_t> row(pitch);
        // Rows are swapped in pairs from the outside in: of 5 rows, 0 and 4 then 1 and 3 change
        // places, and row 2 stays. Height is at least 1 here, so height - 1 cannot wrap.
        for (uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
            std::memcpy(row.data(), rows + top * pitch, pitch);
            std::memcpy(rows + top * pitch, rows + bottom * pitch, pitch);
            std::memcpy(rows + bottom * pitch, row.data(), pitch);
        }
        BindTargetFramebuffer(s);
        return OK;
    }
    GLuint source = s->renderTarget ? s->renderTarget->framebuffer : s->backFramebuffer;
    // Pixels cannot be read straight from a multisampled framebuffer. The samples are first
    // resolved into a single-sample one by a blit of the whole back buffer, and the read is made
    // from there.
    if (s->renderTarget == nullptr && s->samples != 0) {
        GLint w = static_cast<GLint>(s->backWidth), h = static_cast<GLint>(s->backHeight);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s->backFramebuffer);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s->resolveFramebuffer);
        gl.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        source = s->resolveFramebuffer;
    }
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, source);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    // Targets hold their top row first, so rows come back in reading order.
    gl.ReadPixels(x, y, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE, out);
    BindTargetFramebuffer(s);
    return OK;
}

namespace {

// Attaches the texture's level 0 (or nothing) to one of the device's own
// framebuffers, made on first use, and binds it as the read or draw framebuffer.
void AttachTexture(DeviceState* s, GLuint* framebuffer, GLenum binding, const Texture* t) {
    const GLFunctions& gl = s->gl;
    if (*framebuffer == 0) gl.GenFramebuffers(1, framebuffer);
    gl.BindFramebuffer(binding, *framebuffer);
    gl.FramebufferTexture2D(binding, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t ? t->name : 0, 0);
}

// Comparing against the remaining space avoids a sum that could wrap: with x = 32 and width =
// 0xFFFFFFF0, x + width would come out as 16 and seem to fit. An empty rectangle right at the far
// edge counts as inside.
bool InsideTexture(const Texture* t, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    return t != nullptr && x <= t->width && y <= t->height && width <= t->width - x && height <= t->height - y;
}

}  // namespace

// Reads level 0 of any texture, render target or not, by attaching it to the device's own read
// framebuffer. Rows land pitch bytes apart in out.
uint32_t Device::ReadTexture(Texture* t, uint32_t x, uint32_t y, uint32_t width, uint32_t height, void* out,
                             uint32_t pitch) {
    DeviceState* s = state;
    const GLFunctions& gl = s->gl;
    if (out == nullptr || !InsideTexture(t, x, y, width, height) || pitch % 4 != 0 || pitch < width * 4 ||
        !ContextHere())
        return ERR_INVALIDCALL;
    if (width == 0 || height == 0) return OK;
    AttachTexture(s, &s->readFramebuffer, GL_READ_FRAMEBUFFER, t);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    // Counted in texels, which is why a pitch that is no multiple of 4 was refused above.
    gl.PixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch / 4));
    gl.ReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                  static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE, out);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    // Detached again, so that releasing the texture later frees it whole.
    AttachTexture(s, &s->readFramebuffer, GL_READ_FRAMEBUFFER, nullptr);
    BindTargetFramebuffer(s);
    return OK;
}

// Copies texels one to one between level 0 of two textures, or within one. Both rectangles must
// lie wholly inside.
uint32_t Device::CopyTextureRect(Texture* target, uint32_t x, uint32_t y, Texture* source, uint32_t sourceX,
                                 uint32_t sourceY, uint32_t width, uint32_t height) {
    DeviceState* s = state;
    if (!InsideTexture(target, x, y, width, height) || !InsideTexture(source, sourceX, sourceY, width, height))
        return ERR_INVALIDCALL;
    if (width == 0 || height == 0) return OK;
    if (target == source) {
        // A blit within one texture is undefined where the rectangles overlap.
        std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 4);
        // Goes through memory with tightly packed rows, so the source is read completely before
        // any texel of it is overwritten. A failed read leaves the texture as it was.
        uint32_t r = ReadTexture(source, sourceX, sourceY, width, height, texels.data(), width * 4);
        return r != OK ? r : UpdateTexture(target, 0, x, y, width, height, texels.data(), width * 4);
    }
    const GLFunctions& gl = s->gl;
    AttachTexture(s, &s->readFramebuffer, GL_READ_FRAMEBUFFER, source);
    AttachTexture(s, &s->copyFramebuffer, GL_DRAW_FRAMEBUFFER, target);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    const GLint sx = static_cast<GLint>(sourceX), sy = static_cast<GLint>(sourceY), tx = static_cast<GLint>(x),
                ty = static_cast<GLint>(y), w = static_cast<GLint>(width), h = static_cast<GLint>(height);
    // A blit takes opposite corners, not a position and a size. Both rectangles are equally large,
    // so nothing is scaled.
    gl.BlitFramebuffer(sx, sy, sx + w, sy + h, tx, ty, tx + w, ty + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    AttachTexture(s, &s->readFramebuffer, GL_READ_FRAMEBUFFER, nullptr);
    AttachTexture(s, &s->copyFramebuffer, GL_DRAW_FRAMEBUFFER, nullptr);
    BindTargetFramebuffer(s);
    return OK;
}

// Copies the whole of a render target to position x, y of the current target. The source is read
// through its own framebuffer, so a plain texture is refused, as is the current target itself.
uint32_t Device::CopyTextureToTarget(Texture* source, uint32_t x, uint32_t y) {
    DeviceState* s = state;
    if (source == nullptr || source->framebuffer == 0 || s->renderTarget == source) return ERR_INVALIDCALL;
    // A multisampled back buffer is not accepted as the destination.
    if (s->renderTarget == nullptr && s->samples != 0) return ERR_INVALIDCALL;
    const GLFunctions& gl = s->gl;
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, source->framebuffer);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, s->renderTarget ? s->renderTarget->framebuffer : s->backFramebuffer);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    const GLint w = static_cast<GLint>(source->width), h = static_cast<GLint>(source->height);
    const GLint tx = static_cast<GLint>(x), ty = static_cast<GLint>(y);
    if (DrawingToWindow(s)) {
        // Into the window's framebuffer (rows bottom first): turned over on the way.
        const GLint top = static_cast<GLint>(s->backHeight) - ty;
        // The destination's vertical corners are given in reverse, which makes the blit flip the
        // picture. With a back height of 480, y = 10 and h = 100, source row 0 goes to the edge at
        // 470 and the last row ends at 370.
        gl.BlitFramebuffer(0, 0, w, h, tx, top, tx + w, top - h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        gl.BlitFramebuffer(0, 0, w, h, tx, ty, tx + w, ty + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    BindTargetFramebuffer(s);
    return OK;
}

// Makes a buffer whose contents are undefined until they are written through Lock and Unlock. The
// last parameter is ignored. Null is returned for zero bytes or when memory runs out.
VertexBuffer* Device::CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, uint32_t) {
    DeviceState* s = state;
    if (bytes == 0) return nullptr;
    auto* b = new (std::nothrow) VertexBuffer();
    if (b == nullptr) return nullptr;
    b->bytes = bytes;
    b->usage = usage;
    b->fvf = fvf;
    s->gl.GenBuffers(1, &b->name);
    BindArrayBuffer(s, b->name);
    s->gl.BufferData(GL_ARRAY_BUFFER, bytes, nullptr, (usage & USAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    // The driver reports failed storage only through the error flag. ReleaseVertexBuffer then
    // undoes the name and the remembered binding together.
    if (s->gl.GetError() == GL_OUT_OF_MEMORY) {
        ReleaseVertexBuffer(b);
        SetLastError("out of memory for a vertex buffer");
        return nullptr;
    }
    return b;
}

void Device::ReleaseVertexBuffer(VertexBuffer* b) {
    DeviceState* s = state;
    if (b == nullptr) return;
    // Zero bytes written: the mapping is ended and nothing from it is flushed.
    if (b->mapped) Unlock(b, 0);
    if (s->streamBuffer == b) s->streamBuffer = nullptr;
    // GL may give a deleted name to the next buffer. A layout or binding still remembered under
    // that name would then be taken for current, and the needed call would be skipped.
    if (s->layoutBuffer == b->name) s->layoutValid = false;
    if (s->boundArrayBuffer == b->name) s->boundArrayBuffer = 0;
    s->gl.DeleteBuffers(1, &b->name);
    delete b;
}

// Maps part of the buffer for writing. A size of 0, or one past the end, means up to the end:
// offset 900 and size 200 in 1000 bytes gives 100. Null comes back for a buffer already locked, an
// offset at or past the end, or a failed mapping.
void* Device::Lock(VertexBuffer* b, uint32_t offset, uint32_t size, uint32_t flags) {
    DeviceState* s = state;
    if (b == nullptr || b->mapped != nullptr || offset > b->bytes) return nullptr;
    if (size == 0 || size > b->bytes - offset) size = b->bytes - offset;
    if (size == 0) return nullptr;
    // Discard gives the buffer fresh storage; no-overwrite promises not to touch
    // what is being drawn, so the mapping need not wait for the GPU.
    GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT;
    // Discard wins when both flags are given. With neither, the old contents of the locked range
    // are still dropped, so the caller must write whatever it needs there.
    if (flags & LOCK_DISCARD) access |= GL_MAP_INVALIDATE_BUFFER_BIT;
    else if (flags & LOCK_NOOVERWRITE) access |= GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    else access |= GL_MAP_INVALIDATE_RANGE_BIT;
    BindArrayBuffer(s, b->name);
    DriverTimer timer(s->stats);
    void* p = s->gl.MapBufferRange(GL_ARRAY_BUFFER, offset, size, access);
    if (p == nullptr) return nullptr;
    // A non-null mapped pointer is the sign of a locked buffer. It is set only after the mapping
    // succeeded, so a failed Lock can simply be tried again.
    b->mapped = static_cast<uint8_t*>(p);
    b->lockOffset = offset;
    b->lockSize = size;
    return p;
}

// Ends a Lock. The caller says how many bytes it wrote, counted from the start of the locked
// range; bytes beyond that are not flushed and their contents are undefined.
uint32_t Device::Unlock(VertexBuffer* b, uint32_t written) {
    DeviceState* s = state;
    if (b == nullptr || b->mapped == nullptr) return ERR_INVALIDCALL;
    if (written > b->lockSize) written = b->lockSize;
    BindArrayBuffer(s, b->name);
    DriverTimer timer(s->stats);
    // The flush offset is relative to the mapping, not the buffer, so lockOffset must not be
    // added: after a Lock at 256, writing 64 bytes flushes buffer bytes 256 to 319.
    if (written != 0) s->gl.FlushMappedBufferRange(GL_ARRAY_BUFFER, 0, written);
    // A false answer means the driver lost the contents while they were mapped. The buffer is
    // unlocked all the same, and the caller has to lock and fill it again.
    GLboolean ok = s->gl.UnmapBuffer(GL_ARRAY_BUFFER);
    b->mapped = nullptr;
    return ok ? OK : ERR_INVALIDCALL;
}

}  // namespace gpu
