// The application object, the module state of each library, the message
// pump and the start of a program.
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "core/Strings.h"
#include "core/Sync.h"
#include "ui/AfxWin.h"
#include "ui/UiTesting.h"
#include "ui/internal/WindowSystem.h"

// Defined elsewhere. AfxWinInit calls it just before the display starts.
void UiInstallUtilBasePresenter();

namespace {
// Guards the module-state map; each lookup or creation happens under it.
std::mutex s_stateLock;
std::map<HINSTANCE, AFX_MODULE_STATE*>& States()
{
    // Allocated once and never deleted, so the map is not torn down with other statics at exit.
    static auto* s_pStates = new std::map<HINSTANCE, AFX_MODULE_STATE*>;
    return *s_pStates;
}
// The state chosen for this thread by AFX_MAINTAIN_STATE2. Null means the main module's state.
thread_local AFX_MODULE_STATE* t_pState = nullptr;

// The first lookup for a module creates its state, with both the instance and resource handles set
// to that module. Later lookups return the same pointer.
AFX_MODULE_STATE* StateOfModule(HINSTANCE hModule)
{
    std::lock_guard lock(s_stateLock);
    auto& states = States();
    auto it = states.find(hModule);
    if (it != states.end()) return it->second;
    auto* pState = new AFX_MODULE_STATE;  // lives as long as the process, as the module's own state does
    pState->m_hCurrentInstanceHandle = hModule;
    pState->m_hCurrentResourceHandle = hModule;
    states.emplace(hModule, pState);
    return pState;
}

// A module's name as its users know it: the file name without "lib" and extension.
std::wstring ModuleName(const void* pAddress)
{
    Dl_info info{};
    std::string path;
    if (pAddress && dladdr(pAddress, &info) && info.dli_fname) path = info.dli_fname;
    // For the main module, or when dladdr finds no file, the executable's own path is read from
    // /proc instead.
    if (path.empty() || UiModuleOf(pAddress) == UiMainModule()) {
        char sz[4096] = {};
        // readlink writes no terminator, so the path is taken by its returned length; one byte of
        // the buffer is kept back.
        const ssize_t n = readlink("/proc/self/exe", sz, sizeof sz - 1);
        if (n > 0) path.assign(sz, size_t(n));
    }
    std::string stem = std::filesystem::path(path).stem().string();
    // For example, "libreport.so" becomes "report". A stem of exactly "lib" is kept as it is.
    if (stem.rfind("lib", 0) == 0 && stem.size() > 3) stem = stem.substr(3);
    return WideFromUtf8(stem);
}
}

AFX_MODULE_STATE* AfxModuleStateOf(const void* pAddress) { return StateOfModule(UiModuleOf(pAddress)); }

// Falls back to the main module's state when this thread has not switched to another one.
AFX_MODULE_STATE* AfxGetModuleState() { return t_pState ? t_pState : StateOfModule(UiMainModule()); }

// The previous state is saved and put back by the destructor, so nested switches unwind in reverse
// order.
AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* pState) : m_pPrevious(t_pState)
{
    t_pState = pState;
    // A library's application object starts before the library's first export runs.
    if (pState && pState->m_pCurrentWinApp && !pState->m_bAppInitialized &&
        pState->m_hCurrentInstanceHandle != UiMainModule()) {
        // The flag is set before InitInstance runs, so a switch into the same state during that
        // call does not start the application again. The main module's application is started by
        // AfxWinMain instead.
        pState->m_bAppInitialized = true;
        pState->m_pCurrentWinApp->InitInstance();
    }
}

AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { t_pState = m_pPrevious; }

CWinApp::CWinApp(LPCTSTR pszAppName)
{
    // The application is registered with the module that holds this object's address, so an
    // application object in a library belongs to that library.
    AFX_MODULE_STATE* pState = AfxModuleStateOf(this);
    pState->m_pCurrentWinApp = this;
    m_hInstance = pState->m_hCurrentInstanceHandle;
    m_strAppName = pszAppName ? CString(pszAppName) : CString(ModuleName(this));
    // Both names point into m_strAppName and stay valid only while that string is unchanged.
    m_pszAppName = m_strAppName;
    m_pszExeName = m_strAppName;
}

CWinApp::~CWinApp()
{
    AFX_MODULE_STATE* pState = AfxModuleStateOf(this);
    // The state is cleared only if this object is still its current application.
    if (pState->m_pCurrentWinApp == this) pState->m_pCurrentWinApp = nullptr;
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg)
{
    HWND hMain = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    return CWnd::WalkPreTranslateTree(hMain, pMsg);
}

int CWinApp::Run()
{
    MSG msg;
    while (true) {
        // Idle work and temporary cleanup run only when the queue is empty, before GetMessage
        // blocks.
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            AfxCleanupTemporaries();
            OnIdle(0);
        }
        // GetMessageW returns false on WM_QUIT, which ends the pump; ExitInstance then supplies
        // the exit code.
        if (!::GetMessageW(&msg, nullptr, 0, 0)) break;
        if (!PreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    return ExitInstance();
}

CWinApp* AfxGetApp()
{
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    if (pState->m_pCurrentWinApp) return pState->m_pCurrentWinApp;
    // A library with no application of its own uses the main module's.
    return StateOfModule(UiMainModule())->m_pCurrentWinApp;
}

CWnd* AfxGetMainWnd()
{
    CWinApp* pApp = AfxGetApp();
    return pApp ? pApp->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }
HINSTANCE AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }
void AfxSetResourceHandle(HINSTANCE hInstance) { AfxGetModuleState()->m_hCurrentResourceHandle = hInstance; }

LPCTSTR AfxGetAppName()
{
    CWinApp* pApp = AfxGetApp();
    return pApp && pApp->m_pszAppName ? pApp->m_pszAppName : L"";
}

BOOL AfxPumpMessage()
{
    MSG msg;
    if (!::GetMessageW(&msg, nullptr, 0, 0)) {
        ::PostQuitMessage(int(msg.wParam));
        return FALSE;
    }
    // The program's main window stops the walk when it runs on this thread.
    HWND hStop = nullptr;
    // The main window becomes the stop only if it exists and belongs to this thread; otherwise the
    // walk gets null.
    if (CWnd* pMain = AfxGetMainWnd(); pMain && ::IsWindow(pMain->m_hWnd) &&
                                       ::GetWindowThreadProcessId(pMain->m_hWnd, nullptr) == ::GetCurrentThreadId())
        hStop = pMain->m_hWnd;
    if (!CWnd::WalkPreTranslateTree(hStop, &msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return TRUE;
}

BOOL AfxWinInit(int argc, char** argv)
{
    CWinApp* pApp = StateOfModule(UiMainModule())->m_pCurrentWinApp;
    if (pApp) {
        std::wstring cmdLine;
        // argv[0] is left out, and the arguments are joined with single spaces and no quoting. For
        // example, {"prog", "a b", "c"} gives "a b c".
        for (int i = 1; i < argc; ++i) {
            if (i > 1) cmdLine += L' ';
            cmdLine += WideFromUtf8(argv[i] ? argv[i] : "");
        }
        pApp->m_strCmdLine = cmdLine;
        // m_lpCmdLine points into m_strCmdLine's buffer.
        pApp->m_lpCmdLine = pApp->m_strCmdLine.GetBuffer(0);
    }
    UiInstallUtilBasePresenter();
    UiStartDisplay();
    return TRUE;
}

int AfxWinMain(int argc, char** argv)
{
    CWinApp* pApp = StateOfModule(UiMainModule())->m_pCurrentWinApp;
    // With no application object in the main module, the program returns -1.
    if (!pApp || !AfxWinInit(argc, argv)) return -1;
    int nResult;
    // If InitInstance fails, ExitInstance runs without any message pump.
    if (!pApp->InitInstance()) nResult = pApp->ExitInstance();
    else nResult = pApp->Run();
    UiStopDisplay();
    return nResult;
}

int AfxMessageBox(LPCTSTR pszText, UINT nType, UINT)
{
    // The active window owns the box. Failing that, the main window owns it, but only if it lives
    // on this thread.
    HWND hOwner = ::GetActiveWindow();
    if (!hOwner) {
        CWnd* pMain = AfxGetMainWnd();
        if (pMain && ::IsWindow(pMain->m_hWnd) && ::GetWindowThreadProcessId(pMain->m_hWnd, nullptr) == ::GetCurrentThreadId())
            hOwner = pMain->m_hWnd;
    }
    return ::MessageBoxW(hOwner, pszText, AfxGetAppName(), nType);
}

int AfxMessageBox(UINT nIdPrompt, UINT nType, UINT nIdHelp)
{
    CString text;
    text.LoadString(nIdPrompt);
    return AfxMessageBox(text, nType, nIdHelp);
}
