// GL contexts (SDL window or offscreen EGL), the installed back ends, the
// window's presentation of a display buffer and the picture on the screen.
#include "Platform/GX/GXHost.h"
#include "Platform/GX/GXGL.h"
#include "Platform/GX/GXReference.h"
#include "Platform/GX/GXSurfacePresent.h"
#include "Platform/OS/OS.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace GX {
namespace {

struct HostContext
{
    // The window pictures are shown in: through its GL context when it has
    // one of the host's (sdlContext), else through its surface.
    SDL_Window* window = nullptr;
    SDL_GLContext sdlContext = nullptr;
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
    EGLContext eglContext = EGL_NO_CONTEXT;
    std::unique_ptr<GLPipe> gl;
    std::unique_ptr<Reference> reference;
    const void* lastCopied = nullptr; // the last display copy's destination
    SurfacePresenter surface;
    Picture presented; // the display buffer last shown through the surface
    // The offscreen context was made so that letting it go does not flush
    // (EGL_KHR_context_flush_control); the flusher thread flushes instead.
    bool releaseWithoutFlush = false;
    bool open = false;
};

HostContext s_host;

// Which thread has the context current, and how many acquisitions it holds (0:
// it took the context for a draw outside an acquisition and keeps it).
struct ContextOwner
{
    std::mutex lock;
    std::condition_variable freed;
    std::thread::id owner;
    int depth = 0;
};

ContextOwner s_owner;

// Offscreen contexts may hand their flushes to the flusher thread (tests turn
// it off to check the flushing release).
std::atomic<bool> s_flushThreadAllowed{true};

// How contexts opened from now on link their programs (HostSetProgramLinking).
struct ProgramLinking
{
    std::mutex lock;
    int threads = 0;
    std::string cacheDir;
};

ProgramLinking s_linking;

void MakeContextCurrent(bool current)
{
    if (s_host.sdlContext)
        SDL_GL_MakeCurrent(s_host.window, current ? s_host.sdlContext : nullptr);
    else if (s_host.eglContext != EGL_NO_CONTEXT)
        eglMakeCurrent(s_host.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE,
                       current ? s_host.eglContext : EGL_NO_CONTEXT);
}

// The software rasteriser draws the commands a context has queued when the
// context is flushed, and the flushing thread waits until it has drawn them.
// Letting a context go flushes it unless it was made not to; then this thread
// takes the context from the thread that let it go, flushes and frees it, so
// that the frame is drawn while that thread goes on with the next. A thread
// that takes the context in the meantime waits for it as for any owner.
// Its state is guarded by the owner's lock.
class Flusher
{
public:
    // Stopping at exit: a program that never closed the host.
    ~Flusher() { Stop(); }

    void Start()
    {
        stopping_ = false; // no thread of the last start runs any more
        thread_ = std::thread([this] { Run(); });
        std::lock_guard<std::mutex> guard(s_owner.lock);
        running_ = true;
    }

    // Completes a flush handed over and ends the thread.
    void Stop()
    {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> guard(s_owner.lock);
            stopping_ = true;
            running_ = false;
        }
        wake_.notify_one();
        thread_.join();
    }

    // Whether letting the context go hands it over; read with the owner's lock held.
    bool Running() const { return running_; }

    // Takes over the context the calling thread has just made not current;
    // called with the owner's lock held.
    void HandOver()
    {
        s_owner.owner = thread_.get_id();
        s_owner.depth = 0;
        pending_ = true;
        wake_.notify_one();
    }

    int Flushes() const { return flushes_; }

private:
    void Run()
    {
        std::unique_lock<std::mutex> guard(s_owner.lock);
        for (;;)
        {
            wake_.wait(guard, [this] { return pending_ || stopping_; });
            if (!pending_)
                return;
            guard.unlock();
            MakeContextCurrent(true);
            glFlush();
            MakeContextCurrent(false);
            guard.lock();
            pending_ = false;
            ++flushes_;
            s_owner.owner = std::thread::id();
            s_owner.freed.notify_all();
        }
    }

    std::thread thread_;
    std::condition_variable wake_;
    bool running_ = false;
    bool pending_ = false;
    bool stopping_ = false;
    int flushes_ = 0;
};

// Declared after the owner, so that it stops before the owner's lock goes.
Flusher s_flusher;

// Takes the context for the calling thread (waiting while another has it) and
// adds `depth` acquisitions.
void TakeContext(int depth)
{
    std::unique_lock<std::mutex> guard(s_owner.lock);
    const std::thread::id self = std::this_thread::get_id();
    if (s_owner.owner != self)
    {
        s_owner.freed.wait(guard, [] { return s_owner.owner == std::thread::id(); });
        s_owner.owner = self;
        s_owner.depth = 0;
        MakeContextCurrent(true);
    }
    s_owner.depth += depth;
}

// Called with the owner's lock held by the thread that has the context.
void LetContextGo()
{
    MakeContextCurrent(false);
    // Frames that only clear (while a domain loads) leave their clear queued:
    // the next one replaces it, so drawing it would be wasted.
    if (s_flusher.Running() && s_host.gl && s_host.gl->TakeDrawingQueued())
    {
        s_flusher.HandOver();
        return;
    }
    s_owner.owner = std::thread::id();
    s_owner.depth = 0;
    s_owner.freed.notify_all();
}

// The GL back end as the library sees it: each call first makes sure the
// calling thread has the context.
class BoundGL : public Backend
{
public:
    void Draw(const Pipe& pipe, const DrawCall& draw) override { Gl().Draw(pipe, draw); }
    void CopyDisplay(const Pipe& pipe, const void* xfb) override { Gl().CopyDisplay(pipe, xfb); }
    void CopyTexture(const Pipe& pipe, const void* dest) override { Gl().CopyTexture(pipe, dest); }
    void Clear(const Pipe& pipe, const int rect[4]) override { Gl().Clear(pipe, rect); }
    void ReadEfb(int x, int y, int w, int h, uint8_t* rgba, uint32_t* depth) override
    {
        Gl().ReadEfb(x, y, w, h, rgba, depth);
    }
    bool ReadDisplay(const void* xfb, Picture& out) override { return Gl().ReadDisplay(xfb, out); }
    void InvalidateTextures() override { Gl().InvalidateTextures(); }
    void Prepare(const Pipe& pipe) override { Gl().Prepare(pipe); }
    bool DrawsPalettes(const Pipe& pipe) override { return s_host.gl && s_host.gl->DrawsPalettes(pipe); }

    static GLPipe& Gl()
    {
        TakeContext(0);
        return *s_host.gl;
    }
};

BoundGL s_boundGL;


bool OpenEgl()
{
    if (!epoxy_has_egl())
    {
        OSReport("GX: no EGL library: headless drawing needs Mesa's libEGL\n");
        return false;
    }
    EGLDisplay display = EGL_NO_DISPLAY;
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
        display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    {
        OSReport("GX: EGL cannot open a display for offscreen drawing (error 0x%x)\n", eglGetError());
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API))
    {
        OSReport("GX: EGL offers no desktop OpenGL\n");
        eglTerminate(display);
        return false;
    }
    // Where the display allows it, letting the context go does not flush: the
    // flusher thread does (see Flusher).
    const bool releaseWithoutFlush =
        s_flushThreadAllowed.load() && epoxy_has_egl_extension(display, "EGL_KHR_context_flush_control");
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                              3,
                              EGL_CONTEXT_MINOR_VERSION,
                              3,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK,
                              EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                              releaseWithoutFlush ? EGL_CONTEXT_RELEASE_BEHAVIOR_KHR : EGL_NONE,
                              EGL_CONTEXT_RELEASE_BEHAVIOR_NONE_KHR,
                              EGL_NONE};
    // No configuration and no surface: everything is drawn into framebuffer objects.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    {
        OSReport("GX: EGL cannot make an OpenGL 3.3 core context (error 0x%x)\n", eglGetError());
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
        eglTerminate(display);
        return false;
    }
    s_host.eglDisplay = display;
    s_host.eglContext = context;
    s_host.releaseWithoutFlush = releaseWithoutFlush;
    return true;
}

bool OpenSdl(SDL_Window* window)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    s_host.sdlContext = SDL_GL_CreateContext(window);
    if (!s_host.sdlContext)
    {
        OSReport("GX: the window has no OpenGL 3.3 core context: %s\n", SDL_GetError());
        return false;
    }
    s_host.window = window;
    SDL_GL_SetSwapInterval(0);
    return true;
}

// A context sharing objects with the offscreen one, current on no surface. It
// is made on the thread that makes it current first (a linking thread's), so
// that making it (the driver sets up a context's draw module and rasteriser)
// stays off the thread that opens the host.
class EglSharedContext final : public SharedContext
{
public:
    EglSharedContext(EGLDisplay display, EGLContext share) : display_(display), share_(share) {}
    ~EglSharedContext() override
    {
        if (context_ != EGL_NO_CONTEXT)
            eglDestroyContext(display_, context_);
    }
    bool MakeCurrent() override
    {
        if (context_ == EGL_NO_CONTEXT)
        {
            // The API a context is made for is the calling thread's own.
            eglBindAPI(EGL_OPENGL_API);
            const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION,       3, EGL_CONTEXT_MINOR_VERSION, 3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
            context_ = eglCreateContext(display_, EGL_NO_CONFIG_KHR, share_, attribs);
        }
        return context_ != EGL_NO_CONTEXT && eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    }
    void Release() override { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

private:
    EGLDisplay display_;
    EGLContext share_;
    EGLContext context_ = EGL_NO_CONTEXT;
};

// A context sharing objects with the window's, made current with the window
// (it never draws into it).
class SdlSharedContext final : public SharedContext
{
public:
    SdlSharedContext(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
    ~SdlSharedContext() override { SDL_GL_DeleteContext(context_); }
    bool MakeCurrent() override { return SDL_GL_MakeCurrent(window_, context_) == 0; }
    void Release() override { SDL_GL_MakeCurrent(window_, nullptr); }

private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

// A context sharing objects with the host's, asked for on the thread that has
// the host's context current, which keeps it. Null when the driver refuses one
// (an offscreen one is made, or refused, on its linking thread).
std::unique_ptr<SharedContext> MakeSharedContext()
{
    if (s_host.eglContext != EGL_NO_CONTEXT)
        return std::make_unique<EglSharedContext>(s_host.eglDisplay, s_host.eglContext);
    if (s_host.sdlContext)
    {
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
        const SDL_GLContext context = SDL_GL_CreateContext(s_host.window);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        // Making a context makes it current: the host's is current again.
        SDL_GL_MakeCurrent(s_host.window, s_host.sdlContext);
        if (!context)
            return nullptr;
        return std::make_unique<SdlSharedContext>(s_host.window, context);
    }
    return nullptr;
}

// The program cache and the linking threads asked for, on the back end just
// opened (its context current on the calling thread).
void StartProgramLinking()
{
    int threads = 0;
    std::string cacheDir;
    {
        std::lock_guard<std::mutex> guard(s_linking.lock);
        threads = s_linking.threads;
        cacheDir = s_linking.cacheDir;
    }
    if (!cacheDir.empty())
        s_host.gl->UseProgramCache(cacheDir);
    if (threads <= 0)
        return;
    // Called by the pipe on the drawing thread, which has the host's context
    // current, when the first program must be compiled.
    s_host.gl->StartCompiling([threads] {
        std::vector<std::unique_ptr<SharedContext>> contexts;
        for (int i = 0; i < threads; ++i)
        {
            std::unique_ptr<SharedContext> context = MakeSharedContext();
            if (!context)
            {
                OSReport("GX: the GL driver makes no context sharing the drawing one; programs are linked where "
                         "they are drawn\n");
                break;
            }
            contexts.push_back(std::move(context));
        }
        return contexts;
    });
}

void CloseContext()
{
    if (s_host.sdlContext)
        SDL_GL_DeleteContext(s_host.sdlContext);
    if (s_host.eglContext != EGL_NO_CONTEXT)
    {
        // The display stays initialised: terminating it unloads the driver,
        // which a later open would load again, and leak checkers then see the
        // driver's own allocations without a module to name.
        eglMakeCurrent(s_host.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(s_host.eglDisplay, s_host.eglContext);
    }
    s_host.sdlContext = nullptr;
    s_host.eglContext = EGL_NO_CONTEXT;
    s_host.eglDisplay = EGL_NO_DISPLAY;
    s_host.releaseWithoutFlush = false;
    s_host.window = nullptr;
}

// The driver takes and frees its memory for the queued draws every frame, from
// the C heap. With the heap's default trimming, freeing it gives the top of
// the heap back to the system each frame and taking it again faults every page
// in anew: a frame of a few thousand draws spent most of its time so. Freed
// memory is kept up to this much.
constexpr size_t kHeapKeptFree = size_t(128) << 20;
// Setting the trim threshold also fixes the size from which the C heap maps
// each block on its own (128 KiB unless set), where it would otherwise rise to
// the largest block freed. The driver takes and frees blocks of a few hundred
// KiB by the hundred while it opens; each mapped anew faults its pages in and
// each unmapped flushes the translation caches. Blocks up to the heap's
// largest (half of a thread's 64 MiB heap) come from the heap instead.
constexpr size_t kHeapMappedFrom = size_t(32) << 20;

// Opens the context (the window's, or offscreen) and the GL back end on the
// calling thread, which then has the context current. False, with everything
// closed again, when GL 3.3 cannot be had.
bool OpenGlPipe(SDL_Window* window)
{
    mallopt(M_TRIM_THRESHOLD, int(kHeapKeptFree));
    mallopt(M_MMAP_THRESHOLD, int(kHeapMappedFrom));
    bool gl = window ? OpenSdl(window) : OpenEgl();
    if (gl && epoxy_gl_version() < 33)
    {
        OSReport("GX: OpenGL %d.%d is too old; 3.3 is needed\n", epoxy_gl_version() / 10, epoxy_gl_version() % 10);
        CloseContext();
        gl = false;
    }
    if (gl)
    {
        s_host.gl = std::make_unique<GLPipe>();
        if (!s_host.gl->Init())
        {
            s_host.gl->Shutdown();
            s_host.gl.reset();
            CloseContext();
            gl = false;
        }
        else
        {
            StartProgramLinking();
        }
    }
    return gl;
}

// The offscreen context being opened on a thread of its own while the program
// starts (loading the driver is half of the start-up).
struct PreparedOffscreen
{
    std::thread thread;
    bool pending = false;  // prepared and not taken by HostOpen yet
    bool ok = false;       // GL was had
    bool software = false; // and its driver is a software rasteriser

    // Waits for the opening to end.
    void Wait()
    {
        if (thread.joinable())
            thread.join();
    }

    // A program that ends before its graphics start waits for the opening and
    // drops the back end; the context goes with the process.
    ~PreparedOffscreen()
    {
        if (pending)
        {
            Wait();
            s_host.gl.reset();
        }
    }
};

PreparedOffscreen s_prepare;

// Waits for a prepared context; true when there was one, with `ok` telling
// whether GL was had (its context then current on no thread).
bool TakePrepared(bool& ok)
{
    if (!s_prepare.pending)
        return false;
    s_prepare.Wait();
    s_prepare.pending = false;
    ok = s_prepare.ok;
    return true;
}

// Mesa's rasterisers that draw on the processor, by the renderer's name.
bool IsSoftwareRenderer(const char* renderer)
{
    if (!renderer)
        return false;
    for (const char* software : {"llvmpipe", "softpipe", "swrast"})
    {
        if (std::strstr(renderer, software))
            return true;
    }
    return false;
}

// Closes a prepared context that is not wanted.
void ClosePrepared(bool ok)
{
    if (!ok)
        return;
    MakeContextCurrent(true);
    s_host.gl->Shutdown();
    s_host.gl.reset();
    CloseContext();
}

} // namespace

bool HostOpen(SDL_Window* window, bool alsoReference)
{
    // A window with OpenGL is drawn in with a context of its own; one without
    // shows what is drawn offscreen through its surface. A context prepared by
    // HostPrepareOffscreen is taken over unless the window has OpenGL; then it
    // is closed.
    SDL_Window* glWindow = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) ? window : nullptr;
    bool gl = false;
    const bool prepared = TakePrepared(gl);
    if (prepared && glWindow)
    {
        ClosePrepared(gl);
        gl = false;
    }
    if (!prepared)
        HostClose();
    if (prepared && !glWindow)
    {
        if (gl)
            MakeContextCurrent(true);
    }
    else
    {
        if (!glWindow)
            HostSetRasterThreads(0);
        gl = OpenGlPipe(glWindow);
    }
    if (!gl)
        OSReport("GX: drawing with the CPU reference instead of OpenGL (slow)\n");
    if (!gl || alsoReference)
        s_host.reference = std::make_unique<Reference>();
    if (gl)
    {
        std::lock_guard<std::mutex> guard(s_owner.lock);
        s_owner.owner = std::this_thread::get_id();
        s_owner.depth = 0;
    }
    if (gl && s_host.releaseWithoutFlush)
        s_flusher.Start();
    SetBackends(gl ? &s_boundGL : nullptr, s_host.reference.get());
    // A window without a GL context of the host's (it has no OpenGL, or the
    // context could not be made) shows the pictures through its surface.
    if (window && !s_host.sdlContext)
        s_host.window = window;
    VIHostSetPresenter(s_host.window ? HostPresent : nullptr);
    s_host.open = true;
    ResetState();
    return gl;
}

void HostPrepareOffscreen(int rasterThreads)
{
    if (s_host.open || s_prepare.pending)
        return;
    // Set on this thread: setenv must not race with reads of the environment.
    HostSetRasterThreads(rasterThreads);
    s_prepare.pending = true;
    s_prepare.thread = std::thread([] {
        s_prepare.ok = OpenGlPipe(nullptr);
        if (!s_prepare.ok)
            return;
        s_prepare.software = IsSoftwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        MakeContextCurrent(false);
    });
}

bool HostWindowWantsGL()
{
    if (!s_prepare.pending)
        return true;
    s_prepare.Wait();
    return !(s_prepare.ok && s_prepare.software);
}

// Read when the driver loads; a value the user set stays.
void HostSetRasterThreads(int threads)
{
    setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 0);
}

int HostRunRasterThreads()
{
    constexpr int kMostThreads = 4;
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, kMostThreads);
}

void HostSetProgramLinking(int threads, const std::string& cacheDir)
{
    std::lock_guard<std::mutex> guard(s_linking.lock);
    s_linking.threads = std::max(0, threads);
    s_linking.cacheDir = cacheDir;
}

int HostRunLinkThreads()
{
    // A scene's programs are asked for together when its materials load; two
    // threads link them while a run beside others still leaves cores free.
    constexpr int kMostThreads = 2;
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 4, 1, kMostThreads);
}

std::string HostProgramCacheDir()
{
    return ProgramCache::DefaultDir();
}

void HostClose()
{
    if (!s_host.open)
        return;
    SetBackends(nullptr, nullptr);
    VIHostSetPresenter(nullptr);
    if (s_host.gl)
    {
        // Waits for a flush handed over; the flusher then has nothing to do.
        TakeContext(0);
        s_flusher.Stop();
        s_host.gl->Shutdown();
        std::lock_guard<std::mutex> guard(s_owner.lock);
        s_owner.owner = std::thread::id();
        s_owner.depth = 0;
        s_owner.freed.notify_all();
    }
    s_host.gl.reset();
    s_host.reference.reset();
    CloseContext();
    s_host.surface.Reset();
    s_host.lastCopied = nullptr;
    s_host.open = false;
}

// The accessors look at the back end only once the host is open: until then a
// prepared context may still be in the making on its own thread.
bool HostHasGL()
{
    return s_host.open && s_host.gl != nullptr;
}

GLPipe* HostGL()
{
    return HostHasGL() ? &BoundGL::Gl() : nullptr;
}

int HostProgramsMade()
{
    return HostHasGL() ? s_host.gl->ProgramsMade() : 0;
}

void HostSetDisplayCopies(bool on)
{
    if (HostHasGL())
        BoundGL::Gl().SetDisplayCopies(on);
}

Reference* HostReference()
{
    return s_host.reference.get();
}

void HostSetFlushThread(bool allowed)
{
    s_flushThreadAllowed.store(allowed);
}

int HostFlushesHandedOver()
{
    std::lock_guard<std::mutex> guard(s_owner.lock);
    return s_flusher.Flushes();
}

void HostAcquireContext()
{
    if (HostHasGL())
        TakeContext(1);
}

void HostReleaseContext()
{
    std::lock_guard<std::mutex> guard(s_owner.lock);
    if (s_owner.owner != std::this_thread::get_id())
        return;
    if (s_owner.depth <= 1)
        LetContextGo();
    else
        --s_owner.depth;
}

void HostYieldContext()
{
    std::lock_guard<std::mutex> guard(s_owner.lock);
    if (s_owner.owner == std::this_thread::get_id() && s_owner.depth == 0)
        LetContextGo();
}

void NoteDisplayCopy(const void* xfb)
{
    s_host.lastCopied = xfb;
}

PresentRect FitPicture(int pictureW, int pictureH, int windowW, int windowH)
{
    PresentRect r;
    if (pictureW <= 0 || pictureH <= 0 || windowW <= 0 || windowH <= 0)
        return r;
    r.w = windowW;
    r.h = static_cast<int>(int64_t(windowW) * pictureH / pictureW);
    if (r.h > windowH)
    {
        r.h = windowH;
        r.w = static_cast<int>(int64_t(windowH) * pictureW / pictureH);
    }
    r.x = (windowW - r.w) / 2;
    r.y = (windowH - r.h) / 2;
    return r;
}

PictureSize ScreenShape()
{
    return SCGetAspectRatio() == SC_ASPECT_RATIO_16x9 ? PictureSize{16, 9} : PictureSize{4, 3};
}

PictureSize ShownPictureSize(int pictureW, int pictureH)
{
    if (pictureW <= 0 || pictureH <= 0)
        return {};
    const PictureSize shape = ScreenShape();
    // The height times the shape's width over its height, rounded.
    return {static_cast<int>((int64_t(pictureH) * shape.w * 2 + shape.h) / (shape.h * 2)), pictureH};
}

Picture ShownPicture(const Picture& drawn)
{
    const PictureSize size = ShownPictureSize(drawn.width, drawn.height);
    if (size.w == drawn.width || size.w <= 0)
        return drawn;
    Picture shown;
    shown.width = size.w;
    shown.height = size.h;
    shown.pixels.resize(size_t(size.w) * size.h * 4);
    // Each shown column samples the drawn row at its centre, between the two
    // nearest drawn pixels' centres: u = (x + 1/2) * w / W - 1/2, in 256ths.
    struct Tap
    {
        int left, right, weight; // weight of `right`, 0..256
    };
    std::vector<Tap> taps(size_t(size.w));
    const int64_t w = drawn.width, W = size.w;
    for (int64_t x = 0; x < W; ++x)
    {
        const int64_t u = ((2 * x + 1) * w * 256) / (2 * W) - 128;
        const int64_t left = u < 0 ? 0 : u >> 8;
        const int weight = u < 0 ? 0 : static_cast<int>(u & 255);
        taps[size_t(x)] = {static_cast<int>(left), static_cast<int>(std::min(left + 1, w - 1)), weight};
    }
    for (int y = 0; y < size.h; ++y)
    {
        const uint8_t* row = drawn.pixels.data() + size_t(y) * drawn.width * 4;
        uint8_t* out = shown.pixels.data() + size_t(y) * size.w * 4;
        for (const Tap& tap : taps)
        {
            const uint8_t* a = row + size_t(tap.left) * 4;
            const uint8_t* b = row + size_t(tap.right) * 4;
            for (int c = 0; c < 4; ++c)
                *out++ = static_cast<uint8_t>((a[c] * (256 - tap.weight) + b[c] * tap.weight + 128) >> 8);
        }
    }
    return shown;
}

void HostPresent(void* xfb)
{
    if (!s_host.window)
        return;
    if (s_host.sdlContext)
    {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(s_host.window, &w, &h);
        BoundGL::Gl().PresentDisplay(xfb, w, h);
        SDL_GL_SwapWindow(s_host.window);
        return;
    }
    Backend* b = GLBackend() ? GLBackend() : ReferenceBackend();
    const bool copied = b && b->ReadDisplay(xfb, s_host.presented);
    s_host.surface.Present(s_host.window, copied ? &s_host.presented : nullptr);
}

bool HostCurrentPicture(Picture& out)
{
    Backend* b = GLBackend() ? GLBackend() : ReferenceBackend();
    if (!b)
        return false;
    // A flip queued without a retrace after it (a late frame's) is on the
    // screen from the next retrace on: the picture after the frame is its.
    const void* shown = VIHostSettledFrameBuffer();
    if (shown && b->ReadDisplay(shown, out))
        return true;
    return s_host.lastCopied && b->ReadDisplay(s_host.lastCopied, out);
}

} // namespace GX
