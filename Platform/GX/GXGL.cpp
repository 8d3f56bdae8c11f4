// The OpenGL back end: program cache, textures, pixel state, draws and copies.
#include "Platform/GX/GXGL.h"
#include "Platform/GX/GXHost.h"
#include "Platform/OS/OS.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace GX {
namespace {

// The mask keeps any function number inside the eight-entry table, which is indexed directly by
// the pipe's compare value.
GLenum CompareFunc(int func)
{
    static const GLenum funcs[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return funcs[func & 7];
}

// One library value names the other operand's colour, so its meaning depends on the side:
// GX_BL_SRCCLR used as the source factor multiplies by the frame buffer's colour, and used as the
// destination factor multiplies by the incoming colour. ApplyPixelState passes `source`
// accordingly. The default case takes whatever is left as one minus destination alpha.
GLenum BlendFactorGL(int factor, bool source)
{
    switch (factor)
    {
    case GX_BL_ZERO:
        return GL_ZERO;
    case GX_BL_ONE:
        return GL_ONE;
    case GX_BL_SRCCLR:
        return source ? GL_DST_COLOR : GL_SRC_COLOR;
    case GX_BL_INVSRCCLR:
        return source ? GL_ONE_MINUS_DST_COLOR : GL_ONE_MINUS_SRC_COLOR;
    case GX_BL_SRCALPHA: // the combiners' alpha, which the second output carries
        return GL_SRC1_ALPHA;
    case GX_BL_INVSRCALPHA:
        return GL_ONE_MINUS_SRC1_ALPHA;
    case GX_BL_DSTALPHA:
        return GL_DST_ALPHA;
    default:
        return GL_ONE_MINUS_DST_ALPHA;
    }
}

// Looked up like CompareFunc: the op is the index into the table, masked to its sixteen entries,
// so the order of the entries must not change.
GLenum LogicOpGL(int op)
{
    static const GLenum ops[] = {GL_CLEAR, GL_AND,          GL_AND_REVERSE, GL_COPY, GL_AND_INVERTED, GL_NOOP,
                                 GL_XOR,   GL_OR,           GL_NOR,         GL_EQUIV, GL_INVERT,      GL_OR_REVERSE,
                                 GL_COPY_INVERTED, GL_OR_INVERTED, GL_NAND, GL_SET};
    return ops[op & 15];
}

GLenum WrapGL(int wrap)
{
    return wrap == GX_REPEAT ? GL_REPEAT : wrap == GX_MIRROR ? GL_MIRRORED_REPEAT : GL_CLAMP_TO_EDGE;
}

// Without mip levels the mip half of the mode is dropped: the three modes that sample the base
// level by nearest texel give GL_NEAREST, the others GL_LINEAR. With levels the mode indexes the
// table, and a value above 5 is treated as 5, full trilinear.
GLenum MinFilterGL(int filter, bool mips)
{
    if (!mips)
        return filter == GX_NEAR || filter == GX_NEAR_MIP_NEAR || filter == GX_NEAR_MIP_LIN ? GL_NEAREST : GL_LINEAR;
    static const GLenum filters[] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
                                     GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR};
    return filters[std::min(filter, 5)];
}

// Returns 0 when the stage does not compile, after reporting the driver's log; Compile takes 0 as
// failure. On success the caller owns the shader and must delete it.
GLuint CompileStage(GLenum stage, const std::string& source)
{
    const GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[2048];
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        OSReport("GX: a generated %s shader does not compile: %s\n", stage == GL_VERTEX_SHADER ? "vertex" : "fragment",
                 log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Binds to whichever texture unit is active and leaves the texture bound there, so BindTextures
// selects the unit first and records the binding in drawState_ afterwards.
void UploadTexture(GLuint name, const DecodedTexture& t)
{
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int levels = static_cast<int>(t.levels.size());
    for (int l = 0; l < levels; ++l)
    {
        // Each level halves the size but never below one texel: a 64x16 texture at level 5 is 2x1,
        // since 16 >> 5 is 0.
        const int w = std::max(1, t.width >> l), h = std::max(1, t.height >> l);
        glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.levels[l].data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL expects a chain down to 1x1 by default and treats a shorter one as incomplete; naming the
    // last level present makes a short chain usable.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
}

// Sizes of the rings that draws stream their vertices and uniforms through;
// a draw larger than the vertex ring grows it.
constexpr size_t kVertexRingBytes = 4u << 20;
constexpr size_t kUniformRingBytes = 1u << 20;
// Palette draws' corners and matrix memories.
constexpr size_t kIndexRingBytes = 1u << 20;
constexpr size_t kPaletteRingBytes = 1u << 20;
// The texture unit of the palette draws' matrix memories, after the eight maps.
constexpr int kPaletteUnit = 8;
// One matrix row is one RGBA32F texel of the buffer texture. Appends of memories are aligned to
// this size, so that a byte offset in the ring divides into a whole texel number for the shader.
constexpr size_t kRowBytes = sizeof(float) * 4;
constexpr size_t kPaletteBytes = kRowBytes * kPaletteRows;
// The share of its full size a ring's first buffer starts with.
constexpr size_t kRingStartFraction = 8;

} // namespace

// Sets up a ring of two buffers that take turns. `size` is the full size the storage may grow to,
// while `sizes` holds what each buffer has now; a size of 0 makes the first turn to the second
// buffer allocate it.
void GLPipe::StreamBuffer::Create(uint32_t bufferTarget, size_t bytes)
{
    target = bufferTarget;
    size = bytes;
    head = 0;
    current = 0;
    glGenBuffers(2, names);
    // The driver clears the storage it makes: the first buffer starts at an
    // eighth of the full size and the second is made at the first turn, so a
    // run whose draws need less never has the rest cleared.
    sizes[0] = std::max<size_t>(bytes / kRingStartFraction, 1);
    sizes[1] = 0;
    glBindBuffer(target, names[0]);
    glBufferData(target, GLsizeiptr(sizes[0]), nullptr, GL_STREAM_DRAW);
}

void GLPipe::StreamBuffer::Destroy()
{
    for (int i = 0; i < 2; ++i)
    {
        if (fences[i])
            glDeleteSync(static_cast<GLsync>(fences[i]));
        fences[i] = nullptr;
    }
    glDeleteBuffers(2, names);
    names[0] = names[1] = 0;
}

// Copies the data into the ring and returns its byte offset in the current buffer, which is left
// bound to `target`. Callers must take the buffer's name after the call, because an append that
// does not fit switches to the other buffer.
size_t GLPipe::StreamBuffer::Append(const void* data, size_t bytes, size_t align)
{
    // Rounds up by division, so the alignment need not be a power of two: with head 100 and a
    // vertex stride of 36 the offset is 135 / 36 * 36 = 108, which is vertex 3.
    size_t offset = (head + align - 1) / align * align;
    if (offset + bytes > sizes[current])
    {
        // The draws queued so far may still read this buffer: it is left with
        // a fence behind them, and the other is written from its start once
        // the draws that read it before have passed theirs (long ago, a
        // whole buffer of appends back).
        fences[current] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        current ^= 1;
        // Only the first wait flushes, which is enough to get the fence to the GPU; the later ones
        // just repeat after each second that runs out. Writing before the fence has passed would
        // change data that queued draws still read, as the mapping below is unsynchronised.
        if (GLsync fence = static_cast<GLsync>(fences[current]))
        {
            constexpr GLuint64 kSecond = 1000000000;
            GLenum waited = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, kSecond);
            while (waited == GL_TIMEOUT_EXPIRED)
                waited = glClientWaitSync(fence, 0, kSecond);
            glDeleteSync(fence);
            fences[current] = nullptr;
        }
        glBindBuffer(target, names[current]);
        // Each turn doubles the storage until the full size, at once to an
        // append larger than that.
        const size_t left = sizes[current ^ 1];
        // An append larger than the full size raises the full size for good. With a 4 MiB ring the
        // buffers made in turn hold 512 KiB, 1 MiB, 2 MiB and 4 MiB, and from then on each stays
        // at 4 MiB.
        size = std::max(size, bytes);
        const size_t wanted = std::max(bytes, std::min(size, 2 * left));
        if (sizes[current] < wanted)
        {
            glBufferData(target, GLsizeiptr(wanted), nullptr, GL_STREAM_DRAW);
            sizes[current] = wanted;
        }
        offset = 0;
        // Counts changes of buffer or storage. A buffer can get new storage under its old name, so
        // BindPalettes compares this count as well as the name.
        ++turns;
    }
    else
        glBindBuffer(target, names[current]);
    // No draw reads this range of this buffer: the write need not wait for
    // the draws queued before it, which a plain upload would.
    void* to = glMapBufferRange(target, GLintptr(offset), GLsizeiptr(bytes),
                                GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (to)
    {
        std::memcpy(to, data, bytes);
        glUnmapBuffer(target);
    }
    else
        glBufferSubData(target, GLintptr(offset), GLsizeiptr(bytes), data);
    head = offset + bytes;
    return offset;
}

// Makes the objects and fixed state that all later calls rely on. Needs a current GL context, and
// returns false only when the first row of the frame buffer cannot be made, before anything else
// is created.
bool GLPipe::Init()
{
    // The frame buffer starts cleared to black at the far depth. GL stores one
    // row of it until the first use says how many it needs.
    wholeClear_ = ClearValues{{0, 0, 0, 1}, 1.0};
    if (!StoreRows(1))
        return false;
    glGenFramebuffers(1, &readFbo_);
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &ibo_);
    vertices_.Create(GL_ARRAY_BUFFER, kVertexRingBytes);
    uniformRing_.Create(GL_UNIFORM_BUFFER, kUniformRingBytes);
    indices_.Create(GL_ELEMENT_ARRAY_BUFFER, kIndexRingBytes);
    palettes_.Create(GL_TEXTURE_BUFFER, kPaletteRingBytes);
    glGenTextures(1, &paletteTex_);
    // The fallback of 256 stands if the query writes nothing. UploadUniforms aligns its appends to
    // this value because GL rejects a uniform range at any other offset.
    GLint uniformAlign = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &uniformAlign);
    uniformAlign_ = size_t(std::max(uniformAlign, 16));
    glGenSamplers(8, samplers_);
    anisotropy_ = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");
    glEnable(GL_PROGRAM_POINT_SIZE);
    glEnable(GL_CLIP_DISTANCE0);
    glEnable(GL_CLIP_DISTANCE1);
    // The clip distances clip at near and far; depth that a depth offset moves
    // past the range is clamped, as the reference clamps it.
    glEnable(GL_DEPTH_CLAMP);
    // The scissor test stays enabled between methods. Those that need it off for a whole clear or
    // a blit turn it back on before they return, and Draw only sets the rectangle.
    glEnable(GL_SCISSOR_TEST);
    glFrontFace(GL_CCW);
    // The viewport spans the whole frame buffer, also the rows GL does not
    // store, so that positions map to the same pixels at every height.
    glViewport(0, 0, kEfbWidth, kEfbHeight);
    return true;
}

// Grows the stored part of the frame buffer to at least `rows` rows and never shrinks it. GL
// cannot resize attachments in place, so a new colour texture, depth buffer and frame buffer
// object are made, filled and swapped in. On failure the old ones stay in use and false is
// returned.
bool GLPipe::StoreRows(int rows)
{
    rows = std::min(rows, kEfbHeight);
    if (rows <= rows_)
        return true;
    // The work below binds and sets GL state directly, so the shadow in drawState_ no longer
    // holds, and the next draw has to set its state again.
    drawingQueued_ = true;
    ForgetDrawState();
    GLuint color = 0, depth = 0, fbo = 0;
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kEfbWidth, rows, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kEfbWidth, rows);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        OSReport("GX: the embedded frame buffer (%dx%d RGBA8, 24-bit depth) cannot be made in GL\n", kEfbWidth, rows);
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &depth);
        glDeleteTextures(1, &color);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        return false;
    }
    // The new rows take what the last whole clear wrote, with the state that
    // clear had; the rows stored before are copied over as they are.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glDisable(GL_COLOR_LOGIC_OP);
    glClearColor(wholeClear_.color[0], wholeClear_.color[1], wholeClear_.color[2], wholeClear_.color[3]);
    glClearDepth(wholeClear_.depth);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // On the first call there is nothing to carry over. Later the old rows are copied one to one,
    // with depth, before their storage is deleted; a depth blit requires the nearest filter.
    if (rows_ > 0)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glBlitFramebuffer(0, 0, kEfbWidth, rows_, 0, 0, kEfbWidth, rows_, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,
                          GL_NEAREST);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteRenderbuffers(1, &depthRb_);
        glDeleteTextures(1, &colorTex_);
    }
    glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    fbo_ = fbo;
    colorTex_ = color;
    depthRb_ = depth;
    rows_ = rows;
    return true;
}

// Makes GL store the rows down to the bottom of a rectangle. One that is empty or wholly outside
// the frame buffer needs none. Rows are counted from the top, so a box at y 100 with height 28
// asks for 128 rows, and StoreRows limits the count to the frame buffer's height.
void GLPipe::StoreBox(int x, int y, int w, int h)
{
    if (w > 0 && h > 0 && x < kEfbWidth && x + w > 0 && y < kEfbHeight && y + h > 0)
        StoreRows(y + h);
}

// Needs the context that Init ran in. The linking threads are joined first, since they use the
// program cache and contexts that share objects with this one.
void GLPipe::Shutdown()
{
    StopCompiling();
    ForgetDrawState();
    samplerKnown_ = 0;
    paletteUniforms_.clear();
    // GL may give a deleted name out again, so the remembered palette buffer and the uniform
    // locations kept per program must not outlive the objects they describe.
    paletteBufferName_ = 0;
    paletteBufferTurn_ = -1;

    for (auto& [hash, list] : programs_)
    {
        for (Program& p : list)
            glDeleteProgram(p.name);
    }
    programs_.clear();
    auto dropTextures = [](auto& map) {
        for (auto& [key, t] : map)
            glDeleteTextures(1, &t.name);
        map.clear();
    };
    dropTextures(textures_);
    dropTextures(copies_);
    dropTextures(displays_);
    glDeleteSamplers(8, samplers_);
    vertices_.Destroy();
    glDeleteBuffers(1, &ibo_);
    uniformRing_.Destroy();
    indices_.Destroy();
    palettes_.Destroy();
    glDeleteTextures(1, &paletteTex_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteFramebuffers(1, &fbo_);
    glDeleteFramebuffers(1, &readFbo_);
    glDeleteRenderbuffers(1, &depthRb_);
    glDeleteTextures(1, &colorTex_);
    // With no rows counted as stored, a later StoreRows allocates again and does not try to copy
    // from the deleted frame buffer.
    rows_ = 0;
}

// Builds the program of a configuration and returns its name, or 0 on failure. The kept binary is
// tried first; with `keptOnly` a miss returns 0 without compiling. It leaves the new program in
// use on the calling thread's context, so callers on the drawing thread reset drawState_.program.
uint32_t GLPipe::Compile(const Config& config, bool keptOnly)
{
    const ShaderSource src = GenerateShaders(config);
    const GLuint prog = glCreateProgram();
    if (programCache_.Load(src.vertex, src.fragment, prog))
    {
        ++programsFromCache_;
    }
    else if (keptOnly)
    {
        glDeleteProgram(prog);
        return 0;
    }
    else
    {
        const GLuint vs = CompileStage(GL_VERTEX_SHADER, src.vertex);
        // The fragment stage is skipped when the vertex stage failed. Deleting `vs` below is
        // harmless when it is 0, as GL ignores that name.
        const GLuint fs = vs ? CompileStage(GL_FRAGMENT_SHADER, src.fragment) : 0;
        if (!vs || !fs)
        {
            glDeleteShader(vs);
            glDeleteProgram(prog);
            return 0;
        }
        glAttachShader(prog, vs);
        glAttachShader(prog, fs);
        // The hint takes effect at the next link, so it has to come before glLinkProgram for the
        // binary to be retrievable when it is stored.
        if (programCache_.IsOpen())
            glProgramParameteri(prog, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
        glLinkProgram(prog);
        // Once linked the program no longer needs its shaders; detaching them lets the deletes
        // free them now and not only when the program goes.
        glDetachShader(prog, vs);
        glDetachShader(prog, fs);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = 0;
        glGetProgramiv(prog, GL_LINK_STATUS, &ok);
        if (!ok)
        {
            char log[2048];
            glGetProgramInfoLog(prog, sizeof log, nullptr, log);
            OSReport("GX: a generated program does not link: %s\n", log);
            glDeleteProgram(prog);
            return 0;
        }
        programCache_.Store(src.vertex, src.fragment, prog);
    }
    // Bindings and sampler units are the program's state, set anew after every
    // link (a binary's too).
    const GLuint block = glGetUniformBlockIndex(prog, "GXBlock");
    if (block != GL_INVALID_INDEX)
        glUniformBlockBinding(prog, block, 0);
    // glUniform1i writes to the program in use, hence the bind. A generated program that does not
    // use a map or the palettes has no such uniform, its location is -1, and it is skipped.
    glUseProgram(prog);
    for (int i = 0; i < 8; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "uTex[%d]", i);
        const GLint loc = glGetUniformLocation(prog, name);
        if (loc >= 0)
            glUniform1i(loc, i);
    }
    if (const GLint loc = glGetUniformLocation(prog, "uPalettes"); loc >= 0)
        glUniform1i(loc, kPaletteUnit);
    return prog;
}

bool GLPipe::UseProgramCache(const std::string& dir)
{
    return programCache_.Open(dir);
}

// Keeps only the way to make the contexts. The threads start when Prepare first meets a program
// that must really be compiled, so a run served by kept binaries starts none. Calling it again
// stops the earlier threads first.
void GLPipe::StartCompiling(ContextMaker make)
{
    StopCompiling();
    makeContexts_ = std::move(make);
}

// Starts one linking thread for each context made. The maker is taken out before the call, so it
// runs once: if it gives no contexts, this returns false now and later, and Prepare links on the
// drawing thread.
bool GLPipe::StartCompilers()
{
    if (!makeContexts_)
        return false;
    const ContextMaker make = std::move(makeContexts_);
    makeContexts_ = nullptr;
    compileStop_ = false;
    compileContexts_ = make();
    for (const std::unique_ptr<SharedContext>& context : compileContexts_)
        compilers_.emplace_back([this, c = context.get()] { CompileLoop(c); });
    return !compilers_.empty();
}

// The body of a linking thread. It takes jobs in order until told to stop, and holds compileLock_
// except while linking, so that the drawing thread can queue and others can link meanwhile. A
// thread without a context still answers its jobs, with `linked` false, so that no draw waits for
// ever.
void GLPipe::CompileLoop(SharedContext* context)
{
    const bool current = context->MakeCurrent();
    if (!current)
        OSReport("GX: a program-linking thread has no GL context; the drawing thread links its programs\n");
    std::unique_lock<std::mutex> guard(compileLock_);
    for (;;)
    {
        compileWake_.wait(guard, [this] { return compileStop_ || !compileQueue_.empty(); });
        if (compileStop_)
            break;
        std::shared_ptr<CompileJob> job = std::move(compileQueue_.front());
        compileQueue_.pop_front();
        guard.unlock();
        // Linked and finished here before the drawing thread sees it: a shared
        // object's changes reach another context once they are complete.
        uint32_t name = 0;
        if (current)
        {
            name = Compile(job->config);
            glFinish();
        }
        // The result is written under the lock that ProgramFor waits with, and `done` is what its
        // wait tests. All waiters are woken because each may be waiting for a different job.
        guard.lock();
        job->name = name;
        job->linked = current;
        job->done = true;
        compileDone_.notify_all();
    }
    guard.unlock();
    if (current)
        context->Release();
}

// Ends the threads after the job each has in hand. Flagging the queued jobs as done without
// `linked` leaves their entries in programs_ usable. The lock must be released before the joins,
// since a thread takes it to store its result and to see the stop flag.
void GLPipe::StopCompiling()
{
    {
        std::lock_guard<std::mutex> guard(compileLock_);
        compileStop_ = true;
        // Not linked by a thread: a draw that needs one links it itself.
        for (const std::shared_ptr<CompileJob>& job : compileQueue_)
            job->done = true;
        compileQueue_.clear();
    }
    compileWake_.notify_all();
    for (std::thread& t : compilers_)
        t.join();
    compilers_.clear();
    // The threads hold plain pointers to these contexts, so they are freed only after every thread
    // has been joined.
    compileContexts_.clear();
    makeContexts_ = nullptr;
}

// Counts the programs still queued or being linked. The lock is needed because the linking threads
// set `done`.
int GLPipe::ProgramsPending()
{
    int pending = 0;
    std::lock_guard<std::mutex> guard(compileLock_);
    for (auto& [hash, list] : programs_)
    {
        for (const Program& p : list)
            pending += p.job && !p.job->done;
    }
    return pending;
}

// Enters the configuration in programs_ without drawing, by the cheapest way at hand: a kept
// binary here, then a linking thread, else a compile here. A configuration already listed is left
// alone, even while its job is unfinished, so it is never queued twice.
void GLPipe::Prepare(const Pipe& pipe)
{
    const Config canonical = CanonicalConfig(pipe.config);
    // The hash only picks the list; configurations that share a hash lie in the same list and are
    // told apart by full comparison. ProgramFor and DrawsPalettes search the same way.
    std::vector<Program>& list = programs_[HashConfig(canonical)];
    for (const Program& p : list)
    {
        if (p.config == canonical)
            return;
    }
    ++programsMade_;
    // A program made on this thread's context is left in use.
    drawState_.program = 0;
    if (compilers_.empty() && !makeContexts_)
    {
        // A program that failed is kept with the name 0. The failure is then reported once, and
        // later draws of this configuration return early without compiling again.
        list.push_back(Program{canonical, Compile(canonical), nullptr});
        return;
    }
    // A program kept from an earlier run links from its binary at once, here:
    // only one that must be compiled goes to a thread.
    if (programCache_.IsOpen())
    {
        if (const uint32_t name = Compile(canonical, true))
        {
            list.push_back(Program{canonical, name, nullptr});
            return;
        }
    }
    if (compilers_.empty() && !StartCompilers())
    {
        list.push_back(Program{canonical, Compile(canonical), nullptr});
        return;
    }
    auto job = std::make_shared<CompileJob>();
    job->config = canonical;
    // The entry is listed before the job is queued. ProgramFor finds it, sees the job and waits
    // for that result, where otherwise it would link a second program for the same configuration.
    list.push_back(Program{canonical, 0, job});
    {
        std::lock_guard<std::mutex> guard(compileLock_);
        compileQueue_.push_back(std::move(job));
    }
    compileWake_.notify_one();
}

// A palette draw is accepted only when its palette program has been entered in programs_, as
// Prepare does, so that asking never causes a compile. A program still being linked counts too,
// and the first draw waits for it. `find` is used so that asking adds no empty list.
bool GLPipe::DrawsPalettes(const Pipe& pipe)
{
    Config canonical = CanonicalConfig(pipe.config);
    canonical.matrixPalettes = 1;
    const auto it = programs_.find(HashConfig(canonical));
    return it != programs_.end() &&
           std::any_of(it->second.begin(), it->second.end(), [&](const Program& p) { return p.config == canonical; });
}

// Returns the program of a configuration, making it if Prepare did not; 0 means it could not be
// built. `canonical` must have come from CanonicalConfig, or equal states would get separate
// programs.
uint32_t GLPipe::ProgramFor(const Config& canonical)
{
    std::vector<Program>& list = programs_[HashConfig(canonical)];
    for (Program& p : list)
    {
        if (p.config != canonical)
            continue;
        if (p.job)
        {
            // Linked on a linking thread: the first draw that needs it waits.
            std::unique_lock<std::mutex> guard(compileLock_);
            compileDone_.wait(guard, [&] { return p.job->done; });
            guard.unlock();
            // The job ended without a link, because its thread had no context or was stopped, so
            // the program is compiled here. That changes the program in use, which the shadow must
            // not hide. Dropping the job lets later draws skip the lock.
            if (!p.job->linked)
                drawState_.program = 0;
            p.name = p.job->linked ? p.job->name : Compile(canonical);
            p.job.reset();
        }
        return p.name;
    }
    ++programsMade_;
    drawState_.program = 0;
    const uint32_t name = Compile(canonical);
    list.push_back(Program{canonical, name, nullptr});
    return name;
}

// Binds the texture and sampler of each map the configuration uses, and writes each map's size to
// `sizes` for FillUniforms, 0x0 for an unused or empty one. Settings are kept in sampler objects,
// which override a texture's own, so two maps can sample one texture differently.
void GLPipe::BindTextures(const Pipe& pipe, int sizes[8][2])
{
    // One bit per map: stages that read maps 0 and 3 give binary 1001. Unused maps are skipped, so
    // their textures are neither decoded nor uploaded for this draw.
    uint32_t used = 0;
    const Config& c = pipe.config;
    for (int s = 0; s < c.numTevStages; ++s)
    {
        if (c.tev[s].texMap != GX_TEXMAP_NULL)
            used |= 1u << c.tev[s].texMap;
    }
    for (int i = 0; i < c.numIndStages; ++i)
        used |= 1u << c.ind[i].texMap;
    for (int m = 0; m < 8; ++m)
    {
        sizes[m][0] = sizes[m][1] = 0;
        if (!(used & (1u << m)))
            continue;
        const DecodedTexture* t = TextureFor(pipe, m);
        GLuint name = 0;
        bool mips = false;
        if (t && t->fromCopy)
        {
            // A copied texture lives only in GL, filed under the address it was copied to. If no
            // copy is held there, texture 0 is bound in its place.
            auto it = copies_.find(reinterpret_cast<const void*>(t->key));
            name = it != copies_.end() ? it->second.name : 0;
        }
        else if (t)
        {
            GLTexture& g = textures_[t->key];
            if (!g.name)
                glGenTextures(1, &g.name);
            // The version changes with the contents, so a texture is uploaded again only after its
            // texels have changed. UploadTexture leaves it bound, which the shadow records to
            // spare a second bind.
            if (g.version != t->version)
            {
                ActiveUnit(m);
                UploadTexture(g.name, *t);
                drawState_.unitTexture[m] = g.name;
                g.version = t->version;
                ++textureUploads_;
            }
            name = g.name;
            mips = t->levels.size() > 1;
        }
        if (name == 0 || drawState_.unitTexture[m] != name)
        {
            ActiveUnit(m);
            glBindTexture(GL_TEXTURE_2D, name);
            drawState_.unitTexture[m] = name;
        }
        if (!t)
            continue;
        sizes[m][0] = t->width;
        sizes[m][1] = t->height;
        const GXTexObj& obj = pipe.texMaps[m].obj;
        const GLuint smp = samplers_[m];
        // A texture with one level is held at level 0 by a maximum LOD of 0. The anisotropy
        // setting is an exponent: 0, 1 and 2 give 1, 2 and 4 samples, and larger values count as
        // 2.
        const SamplerValues values{int(WrapGL(obj.wrapS)),
                                   int(WrapGL(obj.wrapT)),
                                   int(MinFilterGL(obj.minFilter, mips)),
                                   obj.magFilter == GX_NEAR ? GL_NEAREST : GL_LINEAR,
                                   obj.minLod,
                                   mips ? obj.maxLod : 0.0f,
                                   obj.lodBias,
                                   float(1 << std::min<int>(obj.maxAniso, 2))};
        const uint8_t bit = uint8_t(1u << m);
        // samplerKnown_ says which of the remembered values were really sent to GL. Without it, a
        // sampler whose remembered values happened to match would keep GL's defaults.
        if (!(samplerKnown_ & bit) || !(samplerValues_[m] == values))
        {
            glSamplerParameteri(smp, GL_TEXTURE_WRAP_S, values.wrapS);
            glSamplerParameteri(smp, GL_TEXTURE_WRAP_T, values.wrapT);
            glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, values.minFilter);
            glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, values.magFilter);
            glSamplerParameterf(smp, GL_TEXTURE_MIN_LOD, values.minLod);
            glSamplerParameterf(smp, GL_TEXTURE_MAX_LOD, values.maxLod);
            glSamplerParameterf(smp, GL_TEXTURE_LOD_BIAS, values.lodBias);
            if (anisotropy_)
                glSamplerParameterf(smp, GL_TEXTURE_MAX_ANISOTROPY_EXT, values.anisotropy);
            samplerValues_[m] = values;
            samplerKnown_ |= bit;
        }
        if (!(drawState_.samplerBound & bit))
        {
            glBindSampler(m, smp);
            drawState_.samplerBound |= bit;
        }
    }
}

// Program 0 in the shadow means that the one in use is unknown, as Prepare and ProgramFor set it
// after linking. A request for 0 therefore always reaches GL.
void GLPipe::UseProgram(uint32_t program)
{
    if (drawState_.program != program || program == 0)
    {
        glUseProgram(program);
        drawState_.program = program;
    }
}

void GLPipe::ActiveUnit(int unit)
{
    if (drawState_.activeUnit != unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        drawState_.activeUnit = unit;
    }
}

// The shadow is 0 or 1 once the state is known. Any other value matches neither, so the first call
// after the state was forgotten goes through.
void GLPipe::Enable(uint32_t cap, bool on, int8_t& shadow)
{
    if (shadow == int8_t(on))
        return;
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
    shadow = int8_t(on);
}

// Points the program at the first row of the draw's memories. The program must already be in use,
// since glUniform1i writes to the current one, and the memories must already be appended, since
// that can change the ring's buffer.
void GLPipe::BindPalettes(uint32_t program, int firstRow)
{
    // The buffer texture reads the ring's current buffer; it is attached
    // again when the ring turns to its other buffer or makes it anew.
    ActiveUnit(kPaletteUnit);
    if (!drawState_.paletteUnitBound)
    {
        glBindTexture(GL_TEXTURE_BUFFER, paletteTex_);
        drawState_.paletteUnitBound = true;
    }
    if (paletteBufferName_ != palettes_.Name() || paletteBufferTurn_ != palettes_.turns)
    {
        glBindTexture(GL_TEXTURE_BUFFER, paletteTex_);
        glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, palettes_.Name());
        paletteBufferName_ = palettes_.Name();
        paletteBufferTurn_ = palettes_.turns;
    }
    // A uniform's value belongs to its program and survives a switch to another, so the last row
    // sent is remembered for each program separately.
    PaletteUniform& u = paletteUniforms_[program];
    if (u.location < 0)
        u.location = glGetUniformLocation(program, "uPaletteBase");
    if (u.value != firstRow)
    {
        glUniform1i(u.location, firstRow);
        u.value = firstRow;
    }
}

// Turns the pipe's depth, write mask, logic op and blend settings into GL state. Each is compared
// with its shadow in drawState_ and sent only when it differs, so code that changes this state
// directly must call ForgetDrawState.
void GLPipe::ApplyPixelState(const Pipe& p)
{
    DrawState& d = drawState_;
    Enable(GL_DEPTH_TEST, p.zEnable, d.depthTest);
    if (p.zEnable && d.depthFunc != int(CompareFunc(p.zFunc)))
    {
        d.depthFunc = int(CompareFunc(p.zFunc));
        glDepthFunc(GLenum(d.depthFunc));
    }
    // Depth is written only when the depth test is on as well: GL writes none with the test
    // disabled, and the mask follows that.
    const int depthMask = p.zEnable && p.zUpdate ? 1 : 0;
    if (d.depthMask != depthMask)
    {
        glDepthMask(depthMask ? GL_TRUE : GL_FALSE);
        d.depthMask = depthMask;
    }
    if (p.zBeforeTex && !AlphaCompareAlwaysPasses(p.config))
        ReportOnce("GX: depth compared before texturing with an alpha compare: pixels the compare removes keep "
                   "their old depth on the host");

    // Destination alpha: the shader writes the constant as its alpha, and the
    // blend keeps it.
    const bool alphaStored = p.config.pixelFmt == GX_PF_RGBA6_Z24;
    // Bit 0 stands for the three colour channels and bit 1 for alpha, so both on is 3. Alpha is
    // written only in the pixel format that stores it; in the others the cleared alpha stays.
    const int colorMask = (p.colorUpdate ? 1 : 0) | (alphaStored && p.alphaUpdate ? 2 : 0);
    if (d.colorMask != colorMask)
    {
        glColorMask(p.colorUpdate, p.colorUpdate, p.colorUpdate, alphaStored && p.alphaUpdate);
        d.colorMask = colorMask;
    }
    // GL does not blend while a logic op is enabled, so the blend settings below are skipped.
    // Their shadows still match GL and serve the next blended draw.
    if (p.blendMode == GX_BM_LOGIC)
    {
        Enable(GL_BLEND, false, d.blend);
        Enable(GL_COLOR_LOGIC_OP, true, d.logicOp);
        if (d.logicMode != int(LogicOpGL(p.logicOp)))
        {
            d.logicMode = int(LogicOpGL(p.logicOp));
            glLogicOp(GLenum(d.logicMode));
        }
        if (p.dstAlphaEnable)
            ReportOnce("GX: destination alpha with a logic op is not drawn on the host");
        return;
    }
    Enable(GL_COLOR_LOGIC_OP, false, d.logicOp);
    GLenum srcRGB = GL_ONE, dstRGB = GL_ZERO, srcA = GL_ONE, dstA = GL_ZERO;
    GLenum eq = GL_FUNC_ADD;
    if (p.blendMode == GX_BM_BLEND)
    {
        srcRGB = srcA = BlendFactorGL(p.blendSrc, true);
        dstRGB = dstA = BlendFactorGL(p.blendDst, false);
    }
    else if (p.blendMode == GX_BM_SUBTRACT)
    {
        // Gives destination minus source with both factors one: 0.7 in the buffer and 0.2 drawn
        // leave 0.5, and a negative result is stored as 0.
        dstRGB = dstA = GL_ONE;
        eq = GL_FUNC_REVERSE_SUBTRACT;
    }
    // Alpha gets factors and an equation of its own, one times source plus zero, so the shader's
    // constant is stored unchanged whatever the colours do. The real alpha still reaches the
    // colour factors through the second output.
    if (p.dstAlphaEnable)
    {
        srcA = GL_ONE;
        dstA = GL_ZERO;
    }
    if (p.blendMode == GX_BM_NONE && !p.dstAlphaEnable)
    {
        Enable(GL_BLEND, false, d.blend);
        return;
    }
    Enable(GL_BLEND, true, d.blend);
    const int eqA = int(p.dstAlphaEnable ? GL_FUNC_ADD : eq);
    if (d.blendEq[0] != int(eq) || d.blendEq[1] != eqA)
    {
        glBlendEquationSeparate(eq, GLenum(eqA));
        d.blendEq[0] = int(eq);
        d.blendEq[1] = eqA;
    }
    const int funcs[4] = {int(srcRGB), int(dstRGB), int(srcA), int(dstA)};
    if (!std::equal(funcs, funcs + 4, d.blendFunc))
    {
        glBlendFuncSeparate(srcRGB, dstRGB, srcA, dstA);
        std::copy(funcs, funcs + 4, d.blendFunc);
    }
}

// Describes a layout to the vertex array. The pointers refer to the buffer bound to
// GL_ARRAY_BUFFER at this moment, so the vertices must be appended first. An offset of -1 turns
// the attribute off, and the shader then reads GL's constant value for it.
void GLPipe::SetVertexLayout(const VertexLayout& l)
{
    const GLsizei stride = l.stride;
    auto floats = [&](int loc, int offset, int n) {
        if (offset < 0)
        {
            glDisableVertexAttribArray(loc);
            return;
        }
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(intptr_t(offset)));
    };
    floats(LOC_POS, l.pos, 3);
    floats(LOC_NRM, l.nrm, 3);
    // The normal, binormal and tangent are three floats each, one after the other, so they start
    // 0, 12 and 24 bytes after the normal's offset.
    floats(LOC_BINRM, l.nbt ? l.nrm + 12 : -1, 3);
    floats(LOC_TANGENT, l.nbt ? l.nrm + 24 : -1, 3);
    for (int c = 0; c < 2; ++c)
    {
        if (l.clr[c] < 0)
            glDisableVertexAttribArray(LOC_CLR0 + c);
        else
        {
            // The colour bytes are normalised on fetch: 255 reaches the shader as 1.0.
            glEnableVertexAttribArray(LOC_CLR0 + c);
            glVertexAttribPointer(LOC_CLR0 + c, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                  reinterpret_cast<const void*>(intptr_t(l.clr[c])));
        }
    }
    for (int t = 0; t < 8; ++t)
        floats(LOC_TEX0 + t, l.tex[t], 2);
    if (l.mtxIdx < 0)
    {
        glDisableVertexAttribArray(LOC_PNMTX);
        glDisableVertexAttribArray(LOC_TEXMTX);
        return;
    }
    glEnableVertexAttribArray(LOC_PNMTX);
    // A palette vertex's index and memory number are one integer (the host
    // stores its low byte first).
    static_assert(std::endian::native == std::endian::little);
    // The integer form keeps the value exact, with no conversion to float. For a palette vertex
    // with index 3 and memory 258 the bytes 3, 2, 1 and a fourth of 0 read as 0x010203: the index
    // in the low byte, the memory above it. A plain vertex gives only the index byte.
    glVertexAttribIPointer(LOC_PNMTX, 1, l.palette ? GL_UNSIGNED_INT : GL_UNSIGNED_BYTE, stride,
                           reinterpret_cast<const void*>(intptr_t(l.mtxIdx)));
    glEnableVertexAttribArray(LOC_TEXMTX);
    // The eight one-byte texture matrix indices are fetched as two integers of four each. They
    // start four bytes after mtxIdx, clear of the integer a palette vertex keeps there.
    glVertexAttribIPointer(LOC_TEXMTX, 2, GL_UNSIGNED_INT, stride,
                           reinterpret_cast<const void*>(intptr_t(l.mtxIdx + 4)));
}

// Draws one primitive batch. The order matters: growing the frame buffer comes first because it
// forgets the draw state, the program comes before its palette row, and the textures come before
// the uniforms, which need their sizes. A configuration whose program cannot be built draws
// nothing.
void GLPipe::Draw(const Pipe& pipe, const DrawCall& draw)
{
    const Config canonical = CanonicalConfig(pipe.config);
    const GLuint prog = ProgramFor(canonical);
    if (!prog)
        return;
    drawingQueued_ = true;
    // GL stores the rows the draw can reach before any of its state is set
    // (storing more rows clears them).
    const Scissor& s = pipe.scissor;
    const int sx = s.left - pipe.scissorOffsetX, sy = s.top - pipe.scissorOffsetY;
    StoreBox(sx, sy, s.width, s.height);
    // Rebinding the bound frame buffer would make the rasteriser start over.
    if (drawState_.drawFbo != fbo_)
    {
        // The shadow is unknown here, so GL is asked which frame buffer is bound. The bind and the
        // viewport are needed only if another one took its place, for example one for presenting.
        GLint bound = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        if (GLuint(bound) != fbo_)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
            glViewport(0, 0, kEfbWidth, kEfbHeight);
        }
        drawState_.drawFbo = fbo_;
    }
    UseProgram(prog);
    if (draw.memories)
    {
        // The memories in one upload, read through a buffer texture from the
        // draw's first row on.
        const size_t at = palettes_.Append(draw.memories, kPaletteBytes * size_t(draw.memoryCount), kRowBytes);
        BindPalettes(prog, int(at / kRowBytes));
    }
    int sizes[8][2];
    BindTextures(pipe, sizes);
    FillUniforms(pipe, sizes, uniforms_);
    UploadUniforms();

    ApplyPixelState(pipe);
    const int box[4] = {sx, sy, std::max(0, s.width), std::max(0, s.height)};
    // GL rejects a negative scissor size, so such a box is made empty and the draw then changes no
    // pixel.
    if (!std::equal(box, box + 4, drawState_.scissor))
    {
        glScissor(box[0], box[1], box[2], box[3]);
        std::copy(box, box + 4, drawState_.scissor);
    }
    // Marks the whole scissor box as drawn, without working out what the primitives cover. Clear
    // relies on this to know where pixels may differ from the last whole clear, and too large a
    // box only costs it a shortcut.
    Touch(sx, sy, s.width, s.height);
    Enable(GL_CULL_FACE, pipe.cullMode != GX_CULL_NONE, drawState_.cullFace);
    if (pipe.cullMode != GX_CULL_NONE)
    {
        const int mode = int(pipe.cullMode == GX_CULL_FRONT  ? GL_FRONT
                             : pipe.cullMode == GX_CULL_BACK ? GL_BACK
                                                             : GL_FRONT_AND_BACK);
        if (drawState_.cullMode != mode)
        {
            glCullFace(GLenum(mode));
            drawState_.cullMode = mode;
        }
    }
    const float lineWidth = std::max(1.0f, pipe.lineWidth);
    if (drawState_.lineWidth != lineWidth)
    {
        glLineWidth(lineWidth);
        drawState_.lineWidth = lineWidth;
    }

    glBindVertexArray(vao_);
    ++drawCalls_;
    // The vertices start at a whole vertex of the ring, so the attribute
    // pointers of a layout stay valid and the draw starts at that vertex.
    const size_t stride = size_t(draw.layout->stride);
    // Aligning to the stride makes the byte offset divide exactly: offset 108 with stride 36 gives
    // first vertex 3.
    const GLint first =
        GLint(vertices_.Append(draw.vertices, size_t(draw.count) * stride, stride) / stride);
    // The attributes read the buffer that was bound when they were set.
    if (layoutBuffer_ != vertices_.Name() || !(boundLayout_ == *draw.layout))
    {
        SetVertexLayout(*draw.layout);
        boundLayout_ = *draw.layout;
        layoutBuffer_ = vertices_.Name();
    }

    // An indexed draw is a list of triangles whatever `prim` says. Its indices count from the
    // draw's own first vertex, and the base vertex moves them to where the vertices landed in the
    // ring.
    if (draw.indices)
    {
        // Appending binds the index ring's buffer to the vertex array.
        const size_t at = indices_.Append(draw.indices, sizeof(uint32_t) * draw.indexCount, sizeof(uint32_t));
        glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(draw.indexCount), GL_UNSIGNED_INT,
                                 reinterpret_cast<const void*>(at), first);
        return;
    }
    switch (draw.prim)
    {
    case GX_QUADS:
    {
        // Vertices left over after the last whole quad are dropped: 10 vertices make 2 quads.
        const uint32_t quads = draw.count / 4;
        // The indices for few quads are the start of those for many, so one buffer serves every
        // quad draw and is rebuilt only when a larger draw comes. They count from 0, and the base
        // vertex shifts them.
        if (quadIndices_.size() < size_t(quads) * 6)
        {
            // Each quad is two triangles (0, 1, 2) and (0, 2, 3).
            quadIndices_.resize(size_t(quads) * 6);
            for (uint32_t q = 0; q < quads; ++q)
            {
                const uint32_t b = q * 4;
                // Quad 2 starts at vertex 8 and gives 8, 9, 10 and 8, 10, 11.
                const uint32_t tri[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
                std::memcpy(&quadIndices_[size_t(q) * 6], tri, sizeof tri);
            }
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(quadIndices_.size() * 4), quadIndices_.data(),
                         GL_STATIC_DRAW);
        }
        // The element buffer binding belongs to the vertex array, and an indexed draw may have
        // left the index ring's buffer there.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
        glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(quads * 6), GL_UNSIGNED_INT, nullptr, first);
        break;
    }
    case GX_TRIANGLES:
        glDrawArrays(GL_TRIANGLES, first, GLsizei(draw.count));
        break;
    case GX_TRIANGLESTRIP:
        glDrawArrays(GL_TRIANGLE_STRIP, first, GLsizei(draw.count));
        break;
    case GX_TRIANGLEFAN:
        glDrawArrays(GL_TRIANGLE_FAN, first, GLsizei(draw.count));
        break;
    case GX_LINES:
        glDrawArrays(GL_LINES, first, GLsizei(draw.count));
        break;
    case GX_LINESTRIP:
        glDrawArrays(GL_LINE_STRIP, first, GLsizei(draw.count));
        break;
    default:
        glDrawArrays(GL_POINTS, first, GLsizei(draw.count));
        break;
    }
}

void GLPipe::UploadUniforms()
{
    // Most draws of a run share their uniforms with the draw before them.
    if (uniformsBound_ && std::memcmp(&uniforms_, &uploaded_, sizeof uniforms_) == 0)
        return;
    const size_t offset = uniformRing_.Append(&uniforms_, sizeof uniforms_, uniformAlign_);
    // Block 0 is the binding that Compile gives GXBlock in every program, so a range bound once
    // serves the following draws even when their program changes.
    glBindBufferRange(GL_UNIFORM_BUFFER, 0, uniformRing_.Name(), GLintptr(offset), sizeof uniforms_);
    uploaded_ = uniforms_;
    uniformsBound_ = true;
    ++uniformUploads_;
}

// Widens touched_, kept as left, top, right and bottom, to take in a rectangle clipped to the
// stored rows. Outside touched_ every pixel still holds wholeClear_, which Clear depends on.
// Callers store the rows first, or the clipping would lose part of the rectangle.
void GLPipe::Touch(int x, int y, int w, int h)
{
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + std::max(w, 0), kEfbWidth), y1 = std::min(y + std::max(h, 0), rows_);
    if (x0 >= x1 || y0 >= y1)
        return;
    // A left edge not less than the right means nothing is marked yet. The first rectangle then
    // replaces the box, since a union with 0, 0, 0, 0 would stretch it to the corner.
    if (touched_[0] >= touched_[2])
    {
        touched_[0] = x0, touched_[1] = y0, touched_[2] = x1, touched_[3] = y1;
        return;
    }
    touched_[0] = std::min(touched_[0], x0);
    touched_[1] = std::min(touched_[1], y0);
    touched_[2] = std::max(touched_[2], x1);
    touched_[3] = std::max(touched_[3], y1);
}

// Clears a rectangle, as a whole clear where that gives the same pixels. If the whole buffer was
// cleared to black and only (100, 100) to (200, 200) was touched, a black clear of (50, 50) to
// (300, 300) leaves all of it black, so it counts as whole.
void GLPipe::Clear(const Pipe& pipe, const int rect[4])
{
    const GXColor c = pipe.clearColor;
    const float a = ClearedAlpha(pipe.config.pixelFmt, c) / 255.0f;
    // The depth is a 24-bit integer, and dividing by its largest value, 16777215, maps it to GL's
    // range of 0 to 1.
    const ClearValues values{{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, a}, pipe.clearZ / 16777215.0};
    const int x0 = rect[0], y0 = rect[1], x1 = rect[0] + std::max(0, rect[2]), y1 = rect[1] + std::max(0, rect[3]);
    const bool whole = x0 <= 0 && y0 <= 0 && x1 >= kEfbWidth && y1 >= kEfbHeight;
    const bool coversTouched = touched_[0] >= touched_[2] || (x0 <= touched_[0] && y0 <= touched_[1] &&
                                                             x1 >= touched_[2] && y1 >= touched_[3]);
    const bool asWhole = whole || (values == wholeClear_ && coversTouched);
    // The rows GL does not store hold wholeClear_: a clear of the rectangle
    // only writes other values into them.
    if (!asWhole && !(values == wholeClear_))
        StoreBox(x0, y0, x1 - x0, y1 - y0);
    // The clear sets masks, scissor and logic op directly, so the shadow is dropped and the next
    // draw sends its own again.
    ForgetDrawState();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glScissor(rect[0], rect[1], std::max(0, rect[2]), std::max(0, rect[3]));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glDisable(GL_COLOR_LOGIC_OP);
    glClearColor(values.color[0], values.color[1], values.color[2], values.color[3]);
    glClearDepth(values.depth);
    if (asWhole)
    {
        // Outside the rectangle the frame buffer already holds these values,
        // so clearing all of it gives the same pixels, and a whole clear is a
        // fast clear where a scissored one is drawn as a shaded rectangle. The
        // rows GL does not store take the new values with wholeClear_.
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        wholeClear_ = values;
        touched_[0] = touched_[1] = touched_[2] = touched_[3] = 0;
        ++wholeClears_;
        return;
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A rectangle cleared to other values differs from the last whole clear and must be marked.
    // One cleared to the same values does not, and touched_ may stay larger than needed.
    drawingQueued_ = true;
    if (!(values == wholeClear_))
        Touch(rect[0], rect[1], rect[2], rect[3]);
}

void GLPipe::ReadEfb(int x, int y, int w, int h, uint8_t* rgba, uint32_t* depth)
{
    // The rows asked for may not be stored yet. Storing them fills them with the last whole clear,
    // so the read gives what the full frame buffer would hold.
    StoreBox(x, y, w, h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (rgba)
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    if (depth)
    {
        glReadPixels(x, y, w, h, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, depth);
        // GL spreads depth over the full 32 bits of the integer, so the top 24 are the buffer's
        // depth: 0xFFFFFFFF becomes 0xFFFFFF.
        for (size_t i = 0; i < size_t(w) * h; ++i)
            depth[i] >>= 8;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
}

GLPipe::GLTexture& GLPipe::PictureTexture(std::unordered_map<const void*, GLTexture>& map, const void* key, int w,
                                          int h, int internalFormat)
{
    // Finds or makes the texture kept under an address and leaves it bound to the active unit,
    // which the upload in CopyTexture needs. Storage is made again only when the size changes, and
    // a repeated copy overwrites it. The binding bypasses drawState_, hence the reset.
    ForgetDrawState();
    GLTexture& t = map[key];
    if (!t.name)
        glGenTextures(1, &t.name);
    glBindTexture(GL_TEXTURE_2D, t.name);
    if (t.width != w || t.height != h)
    {
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        t.width = w;
        t.height = h;
    }
    ++t.version;
    return t;
}

// Copies the display source into the texture kept for `xfb`, on the GPU. The blit stretches the
// source to the number of lines the display copy gives, repeating or dropping rows as the nearest
// filter does. With displayCopies_ off nothing is stored, and ReadDisplay finds no new picture.
void GLPipe::CopyDisplay(const Pipe& pipe, const void* xfb)
{
    if (!displayCopies_)
        return;
    const int x0 = pipe.dispSrc[0], y0 = pipe.dispSrc[1], w = pipe.dispSrc[2], h = pipe.dispSrc[3];
    StoreBox(x0, y0, w, h);
    const int outH = DisplayCopyLines(pipe);
    // The display buffer has no alpha: kept without one, it reads and shows
    // opaque.
    GLTexture& t = PictureTexture(displays_, xfb, w, outH, GL_RGB8);
    drawingQueued_ = true;
    ForgetDrawState();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, readFbo_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.name, 0);
    // A blit's target is cut by the scissor, and the rectangle left by the last draw has nothing
    // to do with this texture.
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(x0, y0, x0 + w, y0 + h, 0, 0, w, outH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

// Files the copy under `dest`, where BindTextures looks for it. RGBA8 takes the blit; every other
// format goes through the CPU, where MakeCopyTexture converts the pixels, at the cost of waiting
// for the GPU to finish what was queued.
void GLPipe::CopyTexture(const Pipe& pipe, const void* dest)
{
    const int w = pipe.texSrc[2], h = pipe.texSrc[3];
    if (pipe.texFmt == GX_TF_RGBA8 && w > 0 && h > 0)
    {
        // An RGBA8 copy changes no texel: it stays on the GPU, and the box
        // filter of a mipmap copy is a linear blit to exactly half the size
        // (each target pixel's centre falls between four source pixels).
        const int x0 = pipe.texSrc[0], y0 = pipe.texSrc[1];
        const int step = pipe.texMip ? 2 : 1;
        const int outW = std::max(1, w / step), outH = std::max(1, h / step);
        StoreBox(x0, y0, w, h);
        GLTexture& t = PictureTexture(copies_, dest, outW, outH, GL_RGBA8);
        drawingQueued_ = true;
        ForgetDrawState();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, readFbo_);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.name, 0);
        glDisable(GL_SCISSOR_TEST);
        // The source size is derived from the target's, to keep the ratio exact: a mipmap copy 5
        // pixels wide gives 2 texels from the first 4 pixels, and the odd column is left out.
        // Using 5 would shift the sample points and spoil the box filter.
        glBlitFramebuffer(x0, y0, x0 + outW * step, y0 + outH * step, 0, 0, outW, outH, GL_COLOR_BUFFER_BIT,
                          step == 2 ? GL_LINEAR : GL_NEAREST);
        glEnable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        return;
    }
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    std::vector<uint32_t> depth(size_t(w) * h);
    ReadEfb(pipe.texSrc[0], pipe.texSrc[1], w, h, rgba.data(), depth.data());
    Picture pic;
    MakeCopyTexture(pipe, rgba.data(), depth.data(), w, h, pic);
    PictureTexture(copies_, dest, pic.width, pic.height, GL_RGBA8);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Writes into the texture that PictureTexture has just bound, so nothing may bind another
    // between the two calls.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pic.width, pic.height, GL_RGBA, GL_UNSIGNED_BYTE, pic.pixels.data());
}

// Reads back the picture a display copy stored; `out` is left as it was when there is none. The
// picture is attached to readFbo_ because GL reads pixels from a frame buffer. Its first row is
// the top one, so no flip is needed.
bool GLPipe::ReadDisplay(const void* xfb, Picture& out)
{
    auto it = displays_.find(xfb);
    if (it == displays_.end())
        return false;
    const GLTexture& t = it->second;
    out.width = t.width;
    out.height = t.height;
    out.pixels.resize(size_t(t.width) * t.height * 4);
    ForgetDrawState();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.name, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, t.width, t.height, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    return true;
}

// Shows a stored picture in a window's frame buffer, fitted by FitPicture, with black around it.
// Only the bars are cleared, as the blit covers the rest.
void GLPipe::PresentDisplay(const void* xfb, int windowW, int windowH, uint32_t target)
{
    drawingQueued_ = true;
    ForgetDrawState();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    auto it = displays_.find(xfb);
    PresentRect r; // empty: nothing to show, all of the window is black
    if (it != displays_.end())
    {
        const PictureSize shape = ScreenShape();
        r = FitPicture(shape.w, shape.h, windowW, windowH);
    }
    // Window rows run from the bottom. The bars (x, y, w, h): left and right
    // of the picture, below and above it; at most two are not empty.
    const int bottom = windowH - r.y - r.h;
    const int bars[4][4] = {{0, 0, r.x, windowH},
                            {r.x + r.w, 0, windowW - r.x - r.w, windowH},
                            {r.x, 0, r.w, bottom},
                            {r.x, bottom + r.h, r.w, windowH - bottom - r.h}};
    if (r.w <= 0 || r.h <= 0)
    {
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    else
    {
        glEnable(GL_SCISSOR_TEST);
        for (const auto& bar : bars)
        {
            if (bar[2] <= 0 || bar[3] <= 0)
                continue;
            glScissor(bar[0], bar[1], bar[2], bar[3]);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
    }
    if (r.w > 0 && r.h > 0)
    {
        // `it` is valid here: the rectangle has a size only if the picture was found above.
        const GLTexture& t = it->second;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.name, 0);
        // Picture rows run from the top; the window's from the bottom.
        glBlitFramebuffer(0, 0, t.width, t.height, r.x, bottom + r.h, r.x + r.w, bottom, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    }
    // Restores what the other methods expect: the scissor test on and the embedded frame buffer
    // bound.
    glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

} // namespace GX
