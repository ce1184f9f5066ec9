// OpenGL entry points of the device, loaded through SDL once a context exists.
// Internal to platform/gpu.
#pragma once

#include <GL/glcorearb.h>

// Lists the OpenGL functions the device cannot run without, as one table that is expanded more
// than once. GLFunctions expands it into pointer fields, and LoadGLFunctions expands it again into
// one SDL lookup per entry, so type, field and looked-up name cannot drift apart. CreateDevice
// makes the context current, fills the table kept in its DeviceState, and only then calls OpenGL
// through it, also passing it to helpers such as WindowHoldsBackBuffer. An entry that cannot be
// found fails device creation, so functions newer than OpenGL 3.3 stay out of the list and are
// separate fields that may be null.
#define GPU_GL_FUNCTIONS(X)                                                   \
    X(PFNGLGETSTRINGPROC, GetString)                                          \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                      \
    X(PFNGLGETERRORPROC, GetError)                                            \
    X(PFNGLENABLEPROC, Enable)                                                \
    X(PFNGLDISABLEPROC, Disable)                                              \
    X(PFNGLVIEWPORTPROC, Viewport)                                            \
    X(PFNGLDEPTHRANGEPROC, DepthRange)                                        \
    X(PFNGLSCISSORPROC, Scissor)                                              \
    X(PFNGLCLEARPROC, Clear)                                                  \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                        \
    X(PFNGLCLEARDEPTHPROC, ClearDepth)                                        \
    X(PFNGLCLEARSTENCILPROC, ClearStencil)                                    \
    X(PFNGLCOLORMASKPROC, ColorMask)                                          \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                          \
    X(PFNGLSTENCILMASKPROC, StencilMask)                                      \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                          \
    X(PFNGLBLENDFUNCPROC, BlendFunc)                                          \
    X(PFNGLCULLFACEPROC, CullFace)                                            \
    X(PFNGLFRONTFACEPROC, FrontFace)                                          \
    X(PFNGLPOLYGONMODEPROC, PolygonMode)                                      \
    X(PFNGLSTENCILFUNCPROC, StencilFunc)                                      \
    X(PFNGLSTENCILOPPROC, StencilOp)                                          \
    X(PFNGLPROVOKINGVERTEXPROC, ProvokingVertex)                              \
    X(PFNGLFINISHPROC, Finish)                                                \
    X(PFNGLFLUSHPROC, Flush)                                                  \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                      \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                        \
    X(PFNGLREADBUFFERPROC, ReadBuffer)                                        \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                      \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                      \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                  \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                        \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                  \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                  \
    X(PFNGLGENSAMPLERSPROC, GenSamplers)                                      \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                \
    X(PFNGLBINDSAMPLERPROC, BindSampler)                                      \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                          \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                        \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                  \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                        \
    X(PFNGLBUFFERDATAPROC, BufferData)                                        \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                  \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                                \
    X(PFNGLFLUSHMAPPEDBUFFERRANGEPROC, FlushMappedBufferRange)                \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                                      \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                              \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                        \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                              \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                      \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)              \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)            \
    X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)                                \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                        \
    X(PFNGLCREATESHADERPROC, CreateShader)                                    \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                    \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                  \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                      \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                            \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                    \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                  \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                    \
    X(PFNGLDETACHSHADERPROC, DetachShader)                                    \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                        \
    X(PFNGLBINDFRAGDATALOCATIONPROC, BindFragDataLocation)                    \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                      \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                    \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                          \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                        \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                  \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                        \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                          \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                          \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                          \
    X(PFNGLUNIFORM3FPROC, Uniform3f)                                          \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                            \
    X(PFNGLUNIFORM1FVPROC, Uniform1fv)                                        \
    X(PFNGLUNIFORM2FVPROC, Uniform2fv)                                        \
    X(PFNGLUNIFORM3FVPROC, Uniform3fv)                                        \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                        \
    X(PFNGLUNIFORM1IVPROC, Uniform1iv)                                        \
    X(PFNGLUNIFORM2IVPROC, Uniform2iv)                                        \
    X(PFNGLUNIFORM3IVPROC, Uniform3iv)                                        \
    X(PFNGLUNIFORM4IVPROC, Uniform4iv)                                        \
    X(PFNGLUNIFORMMATRIX2FVPROC, UniformMatrix2fv)                            \
    X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv)                            \
    X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform)                            \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                              \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                        \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                              \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                    \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)              \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                            \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                      \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                            \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                      \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample) \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                              \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, GetFramebufferAttachmentParameteriv)

namespace gpu {

// The fields from the list are all non-null once LoadGLFunctions has returned true, so callers use
// them without a test. When it returns false, the entries before the missing one are set and the
// later ones are still null, and CreateDevice then deletes the whole state. The fields written out
// by hand have no such guarantee, and each needs a null test before use. They are also filled at
// different times: the program binary ones in LoadGLFunctions, ClipControl later in CreateDevice
// and only on a context of 4.5 or above. A null ClipControl makes CreateDevice clear
// windowHoldsBackBuffer.
struct GLFunctions {
// Turns one list entry into a field: X(PFNGLCLEARPROC, Clear) becomes "PFNGLCLEARPROC Clear =
// nullptr;". The loader puts "gl" before the same name and asks SDL for "glClear", so an entry
// must be spelt exactly as OpenGL spells the function, without that prefix.
#define GPU_GL_DECLARE(type, name) type name = nullptr;
    // A function added to the list gets its field here and its lookup in LoadGLFunctions with no
    // other edit. It also becomes a condition for creating a device, and the list's order decides
    // which name is reported when several are absent, since loading stops at the first.
    GPU_GL_FUNCTIONS(GPU_GL_DECLARE)
#undef GPU_GL_DECLARE
    // OpenGL 4.5's choice of the clip origin, where the driver has it (else nullptr).
    PFNGLCLIPCONTROLPROC ClipControl = nullptr;
    // OpenGL 4.3's vertex buffer bindings, where the driver has them (else
    // nullptr; loaded by the device on its first draw).
    PFNGLBINDVERTEXBUFFERPROC BindVertexBuffer = nullptr;
    // Describes an attribute's layout without naming a buffer, whereas VertexAttribPointer also
    // records the buffer bound at the time of the call. With the layout kept apart,
    // BindVertexBuffer can change buffer, offset or stride and leave the attributes as they are.
    // LoadGLFunctions does not set this group, so the three are still null when it returns.
    PFNGLVERTEXATTRIBFORMATPROC VertexAttribFormat = nullptr;
    // Chooses which buffer binding an attribute reads from, so several attributes can share one. A
    // call to VertexAttribPointer on the same vertex array sets that attribute's binding back to
    // the one of its own index, which matters wherever the two ways are mixed.
    PFNGLVERTEXATTRIBBINDINGPROC VertexAttribBinding = nullptr;
    // Programs as the driver's binaries (OpenGL 4.1), where the driver has them.
    PFNGLPROGRAMBINARYPROC ProgramBinary = nullptr;
    // Yields a linked program's bytes together with a format value, and ProgramBinary needs both
    // to take the program back. A driver may refuse a binary made by another driver or version,
    // which shows as a failed link status, so building from source has to remain possible.
    PFNGLGETPROGRAMBINARYPROC GetProgramBinary = nullptr;
    // Carries the hint that a program's binary will be asked for, which takes effect at the next
    // LinkProgram and so has to be set before linking. LoadGLFunctions looks up this group without
    // checking the results: a null here does not stop the device from being created.
    PFNGLPROGRAMPARAMETERIPROC ProgramParameteri = nullptr;
};

// Loads every entry point of the current context; false (with the missing
// name in *missing) when one is absent.
bool LoadGLFunctions(GLFunctions* gl, const char** missing);

}  // namespace gpu
