// The screen shared by every process of the root: this process's slot in the
// root's screen table, its windows published as a layer file while another
// process presents, the other processes' layers read back for composing and
// hit-testing, and the thread that takes input sent here from elsewhere.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/ByteReader.h"
#include "core/Checked.h"
#include "core/TerminalRoot.h"
#include "ui/SharedScreen.h"
#include "ui/internal/Screen.h"
#include "ui/internal/WindowSystem.h"

namespace fs = std::filesystem;

namespace {
constexpr uint32_t LAYER_MAGIC = 0x594C5354;  // "TSLY"
constexpr uint32_t LAYER_VERSION = 1;
constexpr uint32_t LAYER_MAX_WINDOWS = 512;
constexpr int32_t LAYER_MAX_SIDE = 4096;
constexpr uint32_t LAYER_TOPMOST = 1;
constexpr uint32_t LAYER_ENABLED = 2;
// Covered pixels carry this top byte over their colour; uncovered pixels are written as 0, so a
// reader tells the window's region from the high byte.
constexpr uint32_t PIXEL_COVERED = 0xFF000000u;  // the pixel belongs to the window (its region)

// Holds three groups of fields, each under its own mutex: root and slot, what was last published,
// and the layers last read.
struct CScreenState {
    // Guards the fields below; never held while taking the window system's lock.
    std::mutex lock;
    ScreenTable* pTable = nullptr;
    fs::path hostFolder;
    // ~0u means no root seen yet; any real generation differs and forces TableLocked to reopen.
    unsigned nGeneration = ~0u;
    int nSlot = -1;
    bool bThread = false;
    // Test presenting is a 0/1 flag, display presenting a count; their sum is what the slot's
    // nPresenting shows.
    int nTestPresenting = 0;
    int nDisplayPresenting = 0;

    // Publishing, one at a time.
    std::mutex publishLock;
    // The ~0 values guarantee that the first Publish writes a layer.
    uint64_t nPublishedGeneration = ~0ull;
    uint32_t nPublishedPresenterChanges = ~0u;
    uint64_t nPublishedForeground = ~0ull;

    // The other processes' layers as last read.
    std::mutex layersLock;
    std::shared_ptr<const CRemoteLayers> layers;
    uint32_t nLayersPublished = ~0u;
    unsigned nLayersGeneration = ~0u;
    // Incremented on each reread of the layers; ScreenRemoteGeneration returns it.
    uint64_t nRemoteChanges = 0;
};

CScreenState& S()
{
    static auto* s_pState = new CScreenState;  // the screen thread may outlive static destruction
    return *s_pState;
}

void ScreenThread();

// This process's slot in the current root's table; the table is mapped and
// the slot claimed on first use (bCreate) in each root. Lock held.
ScreenTable* TableLocked(bool bCreate)
{
    CScreenState& s = S();
    const unsigned nGeneration = TerminalRootGeneration();
    if (s.nGeneration != nGeneration) {
        s.pTable = nullptr;
        s.nSlot = -1;
        s.nGeneration = nGeneration;
    }
    if (!s.pTable) {
        s.hostFolder = HostStateFolder();
        if (bCreate) {
            std::error_code ec;
            fs::create_directories(ScreenLayerFolder(s.hostFolder), ec);
        }
        s.pTable = OpenScreenTable(s.hostFolder, bCreate);
        if (!s.pTable) return nullptr;
    }
    // First pass copies every slot's identity under the table lock and recognises a slot this
    // process already owns.
    if (s.nSlot < 0) {
        const ProcessIdentity& self = ThisProcess();
        ProcessIdentity others[SCREEN_SLOTS];
        {
            CScreenTableLock lock(*s.pTable);
            for (uint32_t i = 0; i < SCREEN_SLOTS; ++i) {
                others[i] = s.pTable->slots[i].process;
                if (SameProcess(others[i], self)) s.nSlot = int(i);
            }
        }
        if (s.nSlot < 0 && !bCreate) return s.pTable;
        if (s.nSlot < 0) {
            // A free slot, or one of a process that has ended (checked without the table's lock).
            bool bDead[SCREEN_SLOTS] = {};
            // Liveness is checked with the table unlocked; claiming rechecks that the slot still
            // holds the identity seen, so a slot taken meanwhile by another process is skipped.
            for (uint32_t i = 0; i < SCREEN_SLOTS; ++i) bDead[i] = others[i].nPid == 0 || !IsProcessAlive(others[i]);
            CScreenTableLock lock(*s.pTable);
            for (uint32_t i = 0; i < SCREEN_SLOTS && s.nSlot < 0; ++i) {
                ScreenSlot& slot = s.pTable->slots[i];
                if (!bDead[i] || !SameProcess(slot.process, others[i])) continue;
                const uint32_t nWake = slot.nWake;
                // The whole slot is cleared except nWake, which is advanced so anyone waiting on
                // the old value sees a change.
                std::memset(static_cast<void*>(&slot), 0, sizeof slot);
                slot.nWake = nWake + 1;
                slot.process = self;
                s.nSlot = int(i);
            }
        }
        if (s.nSlot < 0) return s.pTable;  // every slot in use: this process stays off the shared screen
        ScreenSlot& slot = s.pTable->slots[s.nSlot];
        // Presenting counts set before the slot was claimed are written now; nPresenterChanges
        // rises only when the value differs.
        const uint32_t nPresenting = uint32_t(s.nTestPresenting + s.nDisplayPresenting);
        if (__atomic_exchange_n(&slot.nPresenting, nPresenting, __ATOMIC_ACQ_REL) != nPresenting)
            __atomic_add_fetch(&s.pTable->nPresenterChanges, 1, __ATOMIC_ACQ_REL);
        // One thread per process, started on the first claim and kept across root changes.
        if (!s.bThread) {
            s.bThread = true;
            std::thread(ScreenThread).detach();
        }
    }
    return s.pTable;
}

// The table and this process's slot (-1 when it has none).
ScreenTable* Table(bool bCreate, int* pnSlot)
{
    std::lock_guard lock(S().lock);
    ScreenTable* pTable = TableLocked(bCreate);
    *pnSlot = pTable ? S().nSlot : -1;
    return pTable;
}

// Reads the flags atomically without the table lock; liveness is checked afterwards, so a
// presenter that has ended counts as absent.
bool OthersPresent(ScreenTable& table, int nSlot)
{
    ProcessIdentity presenters[SCREEN_SLOTS];
    uint32_t nPresenters = 0;
    for (uint32_t i = 0; i < SCREEN_SLOTS; ++i)
        if (int(i) != nSlot && __atomic_load_n(&table.slots[i].nPresenting, __ATOMIC_ACQUIRE) != 0)
            presenters[nPresenters++] = table.slots[i].process;
    for (uint32_t i = 0; i < nPresenters; ++i)
        if (IsProcessAlive(presenters[i])) return true;
    return false;
}

uint64_t ForegroundStampLocked()
{
    CWindowRec* fg = WS().FindRaw(WS().hwndForeground);
    // 0 when there is no visible foreground window; the caller holds the window system's lock.
    return fg && fg->IsVisible() ? fg->nActivated : 0;
}

std::string LayerName(const ProcessIdentity& process)
{
    // Includes the start time, so a reused pid gets a different file from the ended process.
    return std::to_string(process.nPid) + "-" + std::to_string(process.nStartTime) + ".layer";
}

void PutU32(std::vector<uint8_t>& out, uint32_t n)
{
    // Little-endian, the byte order ParseScreenLayer's reader reads.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
}
void PutU64(std::vector<uint8_t>& out, uint64_t n)
{
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(n >> (8 * i)));
}

// This process's visible top-level windows as a layer file's bytes.
std::vector<uint8_t> SnapshotLayer()
{
    std::vector<uint8_t> out;
    // Window-system lock before GDI lock; Publish calls this with neither S().lock nor
    // publishLock's partners held.
    std::lock_guard lock(WS().Lock());
    std::lock_guard gdi(GdiLock());
    const std::vector<COwnLayer> own = OwnLayers();
    const ProcessIdentity& self = ThisProcess();
    PutU32(out, LAYER_MAGIC);
    PutU32(out, LAYER_VERSION);
    PutU32(out, uint32_t(self.nPid));
    PutU64(out, self.nStartTime);
    // OwnLayers lists windows top first, so a cap of 512 drops the bottom ones.
    PutU32(out, uint32_t(std::min<size_t>(own.size(), LAYER_MAX_WINDOWS)));
    for (size_t n = 0; n < own.size() && n < LAYER_MAX_WINDOWS; ++n) {
        const CWindowRec& w = *own[n].w;
        const CSurface& surface = *w.surface;
        // Width is the smaller of the surface and window widths, clamped to 0..4096; the parser
        // rejects anything larger.
        const int cx = std::clamp(std::min<int>(surface.cx, w.rcWindow.right - w.rcWindow.left), 0, LAYER_MAX_SIDE);
        const int cy = std::clamp(std::min<int>(surface.cy, w.rcWindow.bottom - w.rcWindow.top), 0, LAYER_MAX_SIDE);
        PutU64(out, uint64_t(reinterpret_cast<uintptr_t>(w.hwnd)));
        PutU32(out, uint32_t(w.rcWindow.left));
        PutU32(out, uint32_t(w.rcWindow.top));
        PutU32(out, (own[n].bTopmost ? LAYER_TOPMOST : 0) | (w.IsEnabled() ? LAYER_ENABLED : 0));
        PutU64(out, own[n].nKey);
        PutU32(out, uint32_t(cx));
        PutU32(out, uint32_t(cy));
        out.reserve(out.size() + size_t(cx) * size_t(cy) * 4);
        for (int y = 0; y < cy; ++y) {
            const uint32_t* row = surface.Row(y);
            for (int x = 0; x < cx; ++x) {
                // No region covers the whole rectangle; otherwise the region is tested in
                // window-relative coordinates.
                const bool bCovered = !w.windowRgn || w.windowRgn->Contains(x, y);
                PutU32(out, bCovered ? (row[x] & 0xFFFFFFu) | PIXEL_COVERED : 0);
            }
        }
    }
    return out;
}

// Publishes this process's windows when they changed (or a presenter came)
// since the last time, and its foreground stamp.
void Publish(ScreenTable& table, int nSlot, bool bLayer)
{
    CScreenState& s = S();
    std::lock_guard publish(s.publishLock);
    uint64_t nForeground;
    uint64_t nGeneration;
    {
        std::lock_guard lock(WS().Lock());
        nForeground = ForegroundStampLocked();
        nGeneration = WS().nScreenGeneration.load();
    }
    __atomic_store_n(&table.slots[nSlot].nForeground, nForeground, __ATOMIC_RELEASE);
    if (!bLayer) return;
    const uint32_t nPresenterChanges = __atomic_load_n(&table.nPresenterChanges, __ATOMIC_ACQUIRE);
    if (nGeneration == s.nPublishedGeneration && nPresenterChanges == s.nPublishedPresenterChanges &&
        nForeground == s.nPublishedForeground)
        return;
    // Snapshot taken before S().lock, which is never held while taking the window system's lock.
    const std::vector<uint8_t> bytes = SnapshotLayer();
    fs::path folder;
    {
        std::lock_guard lock(s.lock);
        if (s.pTable != &table) return;  // the root changed meanwhile
        folder = ScreenLayerFolder(s.hostFolder);
    }
    // Written aside and renamed: a reader sees the last frame or this one, never half of one.
    const fs::path file = folder / LayerName(ThisProcess());
    const fs::path temp = fs::path(file.string() + ".tmp");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) return;
    }
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec) return;
    // Recorded only after a successful rename, so a failed write is retried on the next call.
    s.nPublishedGeneration = nGeneration;
    s.nPublishedPresenterChanges = nPresenterChanges;
    s.nPublishedForeground = nForeground;
    // nPublishedFor tells UiAwaitSharedScreen that this presenter change is answered; nPublished
    // makes readers reread the layers.
    __atomic_store_n(&table.slots[nSlot].nPublishedFor, nPresenterChanges, __ATOMIC_RELEASE);
    __atomic_add_fetch(&table.nPublished, 1, __ATOMIC_ACQ_REL);
}

// Input sent here by another process, taken as this process's own.
void DrainInput(ScreenTable& table, int nSlot)
{
    std::vector<ScreenInput> inputs;
    {
        // Inputs are copied out under the table lock and queued after releasing it.
        CScreenTableLock lock(table);
        ScreenSlot& slot = table.slots[nSlot];
        // The slot may have been reclaimed by another process; its input is left alone.
        if (!SameProcess(slot.process, ThisProcess())) return;
        while (slot.nInputHead != slot.nInputTail) {
            // Head and tail only rise; the modulo maps them onto the ring.
            inputs.push_back(slot.input[slot.nInputHead % SCREEN_INPUT_RING]);
            ++slot.nInputHead;
        }
    }
    for (const ScreenInput& input : inputs) {
        if (input.nKind == SCREEN_INPUT_STYLUS) {
            // Only these three stylus messages and key messages with virtual keys 1..255 are
            // queued; anything else is dropped.
            if (input.nMessage == WM_LBUTTONDOWN || input.nMessage == WM_MOUSEMOVE || input.nMessage == WM_LBUTTONUP)
                QueueStylusInput(input.nMessage, input.x, input.y);
        } else if (input.nKind == SCREEN_INPUT_KEY) {
            if (input.nVk >= 1 && input.nVk <= 255 && input.nMessage >= WM_KEYDOWN && input.nMessage <= WM_SYSKEYUP)
                QueueKeyInput(input.nMessage, BYTE(input.nVk), LPARAM(input.nLParam));
        }
    }
}

void ScreenThread()
{
    for (;;) {
        int nSlot = -1;
        ScreenTable* pTable = Table(false, &nSlot);
        if (!pTable || nSlot < 0) {
            // No table or no slot yet: polls every 200 ms until ScreenNoteTopLevel or a presenter
            // claims one.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        ScreenSlot& slot = pTable->slots[nSlot];
        // Read before draining and publishing, so a wake posted during that work already differs
        // from nSeen when the wait starts.
        const uint32_t nSeen = __atomic_load_n(&slot.nWake, __ATOMIC_ACQUIRE);
        DrainInput(*pTable, nSlot);
        const bool bOthers = OthersPresent(*pTable, nSlot);
        // A presenter that has just come (a screenshot, say) sees the
        // windows once they have taken the input sent before it and settled.
        if (bOthers) {
            uint32_t nAnswered;
            {
                std::lock_guard publish(S().publishLock);
                nAnswered = S().nPublishedPresenterChanges;
            }
            // The wait happens only while this presenter change is still unanswered by this
            // process.
            if (nAnswered != __atomic_load_n(&pTable->nPresenterChanges, __ATOMIC_ACQUIRE)) WaitWindowsIdle(500);
        }
        Publish(*pTable, nSlot, bOthers);
        // While someone presents, changes are published within a few frames.
        WaitScreenSlot(slot, nSeen, bOthers ? 15 : 250);
    }
}

}

std::optional<CRemoteLayer> ParseScreenLayer(std::span<const BYTE> bytes)
{
    CByteReader in(bytes);
    const auto nMagic = in.ReadU32LE();
    const auto nVersion = in.ReadU32LE();
    const auto nPid = in.ReadU32LE();
    const auto nStartLow = in.ReadU32LE();
    const auto nStartHigh = in.ReadU32LE();
    const auto nCount = in.ReadU32LE();
    if (!nCount || *nMagic != LAYER_MAGIC || *nVersion != LAYER_VERSION || *nCount > LAYER_MAX_WINDOWS) return std::nullopt;
    CRemoteLayer layer;
    layer.process.nPid = int32_t(*nPid);
    layer.process.nStartTime = uint64_t(*nStartLow) | (uint64_t(*nStartHigh) << 32);
    for (uint32_t i = 0; i < *nCount; ++i) {
        CRemoteWindow w;
        const auto nHwndLow = in.ReadU32LE();
        const auto nHwndHigh = in.ReadU32LE();
        const auto nLeft = in.ReadI32LE();
        const auto nTop = in.ReadI32LE();
        const auto nFlags = in.ReadU32LE();
        const auto nKeyLow = in.ReadU32LE();
        const auto nKeyHigh = in.ReadU32LE();
        const auto nCx = in.ReadI32LE();
        const auto nCy = in.ReadI32LE();
        // Sizes must be 0..4096 and origins within ±4096; the pixel bytes must fit what remains:
        // 100×50 needs 20000 bytes.
        if (!nCy || *nCx < 0 || *nCy < 0 || *nCx > LAYER_MAX_SIDE || *nCy > LAYER_MAX_SIDE) return std::nullopt;
        if (*nLeft < -LAYER_MAX_SIDE || *nLeft > LAYER_MAX_SIDE || *nTop < -LAYER_MAX_SIDE || *nTop > LAYER_MAX_SIDE)
            return std::nullopt;
        size_t nPixels = 0, cbPixels = 0;
        if (!CheckedMul(size_t(*nCx), size_t(*nCy), nPixels) || !CheckedMul(nPixels, size_t(4), cbPixels) ||
            cbPixels > in.Remaining())
            return std::nullopt;
        w.nHwnd = uint64_t(*nHwndLow) | (uint64_t(*nHwndHigh) << 32);
        w.rc = RECT{*nLeft, *nTop, *nLeft + *nCx, *nTop + *nCy};
        w.bTopmost = (*nFlags & LAYER_TOPMOST) != 0;
        w.bEnabled = (*nFlags & LAYER_ENABLED) != 0;
        w.nKey = uint64_t(*nKeyLow) | (uint64_t(*nKeyHigh) << 32);
        w.cx = *nCx;
        w.cy = *nCy;
        w.px.resize(size_t(w.cx) * size_t(w.cy));
        // Pixels keep the covered top byte that SnapshotLayer wrote.
        for (uint32_t& p : w.px) p = *in.ReadU32LE();
        layer.windows.push_back(std::move(w));
    }
    return layer;
}

namespace {

std::shared_ptr<const CRemoteLayers> ReadLayers(const fs::path& folder)
{
    auto layers = std::make_shared<CRemoteLayers>();
    const ProcessIdentity& self = ThisProcess();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        // Skips everything but .layer files, including the .tmp files Publish is still writing.
        if (entry.path().extension() != ".layer") continue;
        // The largest layer a process can publish: its windows' pixels at the largest side.
        const auto cbFile = entry.file_size(ec);
        // Cap: 64 bytes per window for up to 512 windows plus 4096×4096 pixels of 4 bytes.
        if (ec || cbFile > uintmax_t(LAYER_MAX_WINDOWS) * 64 + uintmax_t(LAYER_MAX_SIDE) * LAYER_MAX_SIDE * 4) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto layer = ParseScreenLayer(bytes);
        // Unparseable files and this process's own layer are skipped.
        if (!layer || SameProcess(layer->process, self)) continue;
        if (!IsProcessAlive(layer->process)) {
            // The windows of a process that has ended leave the screen with it.
            fs::remove(entry.path(), ec);
            continue;
        }
        layer->file = entry.path();
        layers->push_back(std::move(*layer));
    }
    return layers;
}
}

uint64_t NextScreenStamp()
{
    // The host's monotonic clock orders stamps across every process of the
    // root; within this process they rise strictly.
    static std::atomic<uint64_t> s_nLast{0};
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t nNow = uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
    uint64_t nLast = s_nLast.load();
    uint64_t nNext;
    do {
        // Never below the last stamp plus one: a clock at 1000 after a stamp of 1000 gives 1001.
        nNext = std::max(nNow, nLast + 1);
    } while (!s_nLast.compare_exchange_weak(nLast, nNext));
    return nNext;
}

std::vector<COwnLayer> OwnLayers()
{
    // Keys follow this process's own order (bottom to top), so that the
    // stamps of windows placed by SetWindowPos still compose as they stack here.
    std::vector<COwnLayer> out;
    const auto& tops = WS().topLevels;
    uint64_t nPrevious = 0;
    // Walks topLevels from its end, bottom to top, as the comment above says.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        CWindowRec* t = *it;
        // Keys rise strictly: z-stamps 5, 3, 9 give keys 5, 6, 9. Hidden windows still advance the
        // key, so their neighbours keep their order.
        const uint64_t nKey = std::max(t->nZStamp, nPrevious + 1);
        nPrevious = nKey;
        if (!t->IsVisible() || !t->surface) continue;
        out.push_back(COwnLayer{t, nKey, (t->exStyle & WS_EX_TOPMOST) != 0});
    }
    // Reversed so the result lists the top window first.
    std::reverse(out.begin(), out.end());
    return out;
}

void ScreenNoteTopLevel()
{
    std::lock_guard lock(S().lock);
    // Maps the table and claims a slot for this process in the current root.
    TableLocked(true);
}

void ScreenNoteForeground()
{
    // Lock of the window system held: only a store into an existing slot.
    CScreenState& s = S();
    std::lock_guard lock(s.lock);
    // Stored only when a slot in the current root is already held, since the table cannot be
    // opened here.
    if (s.nGeneration != TerminalRootGeneration() || !s.pTable || s.nSlot < 0) return;
    __atomic_store_n(&s.pTable->slots[s.nSlot].nForeground, ForegroundStampLocked(), __ATOMIC_RELEASE);
}

bool ScreenIsPresenting()
{
    std::lock_guard lock(S().lock);
    return S().nTestPresenting + S().nDisplayPresenting > 0;
}

namespace {
// Changes this process's presenting counts (lock held by the caller) and
// tells the root when that starts or ends its presenting.
void PublishPresentingLocked()
{
    CScreenState& s = S();
    ScreenTable* pTable = TableLocked(true);
    if (!pTable || s.nSlot < 0) return;
    const uint32_t nPresenting = uint32_t(s.nTestPresenting + s.nDisplayPresenting);
    if (__atomic_exchange_n(&pTable->slots[s.nSlot].nPresenting, nPresenting, __ATOMIC_ACQ_REL) == nPresenting) return;
    __atomic_add_fetch(&pTable->nPresenterChanges, 1, __ATOMIC_ACQ_REL);
    // Every process publishes at once for the new presenter.
    for (ScreenSlot& slot : pTable->slots)
        if (slot.process.nPid != 0) WakeScreenSlot(slot);
}
}

void ScreenNoteOrientation(DWORD dwOrientation, bool bLandscape)
{
    std::lock_guard lock(S().lock);
    ScreenTable* pTable = TableLocked(true);
    if (!pTable) return;
    CScreenTableLock tableLock(*pTable);
    // nTurned marks the orientation as set; ScreenSharedOrientation reports nothing until some
    // process has set it.
    pTable->nTurned = 1;
    pTable->nOrientation = dwOrientation;
    pTable->nLandscape = bLandscape ? 1 : 0;
}

bool ScreenSharedOrientation(DWORD* pdwOrientation, bool* pbLandscape)
{
    std::lock_guard lock(S().lock);
    ScreenTable* pTable = TableLocked(false);
    if (!pTable) return false;
    CScreenTableLock tableLock(*pTable);
    if (pTable->nTurned == 0) return false;
    *pdwOrientation = pTable->nOrientation;
    *pbLandscape = pTable->nLandscape != 0;
    return true;
}

void ScreenSetDisplayPresenting(bool bPresent)
{
    std::lock_guard lock(S().lock);
    // Counted per caller and never below zero, so an extra end is harmless.
    S().nDisplayPresenting = std::max(0, S().nDisplayPresenting + (bPresent ? 1 : -1));
    PublishPresentingLocked();
}

void UiPresentSharedScreen(bool bPresent)
{
    std::lock_guard lock(S().lock);
    S().nTestPresenting = bPresent ? 1 : 0;
    PublishPresentingLocked();
}

std::shared_ptr<const CRemoteLayers> ScreenRemoteLayers()
{
    CScreenState& s = S();
    ScreenTable* pTable;
    fs::path folder;
    unsigned nGeneration;
    {
        std::lock_guard lock(s.lock);
        // Null when this process is not presenting; it then reads no layers.
        if (s.nTestPresenting + s.nDisplayPresenting == 0) return nullptr;
        pTable = TableLocked(true);
        if (!pTable) return nullptr;
        folder = ScreenLayerFolder(s.hostFolder);
        nGeneration = s.nGeneration;
    }
    std::lock_guard lock(s.layersLock);
    const uint32_t nPublished = __atomic_load_n(&pTable->nPublished, __ATOMIC_ACQUIRE);
    // Reread when any process published, the root changed, or a listed process has ended.
    bool bStale = !s.layers || nPublished != s.nLayersPublished || nGeneration != s.nLayersGeneration;
    if (!bStale)
        for (const CRemoteLayer& layer : *s.layers)
            if (!IsProcessAlive(layer.process)) bStale = true;
    if (bStale) {
        s.layers = ReadLayers(folder);
        s.nLayersPublished = nPublished;
        s.nLayersGeneration = nGeneration;
        ++s.nRemoteChanges;
    }
    // The shared snapshot stays valid for callers after a later reread replaces it.
    return s.layers;
}

uint64_t ScreenRemoteGeneration()
{
    if (!ScreenIsPresenting()) return 0;
    ScreenRemoteLayers();
    std::lock_guard lock(S().layersLock);
    return S().nRemoteChanges;
}

void ScreenPublishIfShared()
{
    int nSlot = -1;
    ScreenTable* pTable = Table(false, &nSlot);
    if (!pTable || nSlot < 0) return;
    Publish(*pTable, nSlot, OthersPresent(*pTable, nSlot));
}

// The last argument is ignored. Returns true only when the event went to another process.
bool ScreenForwardStylus(UINT kind, int x, int y, bool)
{
    if (!ScreenIsPresenting()) return false;
    int nSlot = -1;
    ScreenTable* pTable = Table(false, &nSlot);
    if (!pTable) return false;
    // The stylus went down on another process's window: that process keeps
    // it until it is lifted, whichever process of the root moves or lifts it.
    ProcessIdentity target;
    if (kind != WM_LBUTTONDOWN) {
        {
            CScreenTableLock lock(*pTable);
            target = pTable->stylus;
            if (kind == WM_LBUTTONUP) pTable->stylus = ProcessIdentity{};
        }
        // A move or lift with no live owner recorded stays here; a lift always clears the owner.
        if (target.nPid == 0 || !IsProcessAlive(target)) return false;
    } else {
        const auto layers = ScreenRemoteLayers();
        // The window on top at the point, of any process: a remote one that
        // is above every window of this process there takes the stylus.
        const CRemoteWindow* pRemote = nullptr;
        const CRemoteLayer* pRemoteLayer = nullptr;
        if (layers)
            for (const CRemoteLayer& layer : *layers)
                for (const CRemoteWindow& w : layer.windows)
                    if (w.Covers(x, y) && (!pRemote || std::pair(w.bTopmost, w.nKey) > std::pair(pRemote->bTopmost, pRemote->nKey))) {
                        pRemote = &w;
                        pRemoteLayer = &layer;
                    }
        bool bOwn = pRemote == nullptr;
        if (pRemote) {
            std::lock_guard lock(WS().Lock());
            // A capture held by this process keeps the stylus here.
            if (WS().FindRaw(WS().hwndCapture)) bOwn = true;
            for (const COwnLayer& own : OwnLayers()) {
                if (bOwn) break;
                const CWindowRec& w = *own.w;
                // Only the first of this process's windows under the point, top first, is compared
                // with the remote window.
                if (!PtInRect(&w.rcWindow, POINT{x, y})) continue;
                if (w.windowRgn && !w.windowRgn->Contains(x - w.rcWindow.left, y - w.rcWindow.top)) continue;
                if (std::pair(own.bTopmost, own.nKey) > std::pair(pRemote->bTopmost, pRemote->nKey)) bOwn = true;
                break;
            }
        }
        CScreenTableLock lock(*pTable);
        // Every press records the owner, clearing it when this process keeps the stylus.
        pTable->stylus = bOwn ? ProcessIdentity{} : pRemoteLayer->process;
        if (bOwn) return false;
        target = pRemoteLayer->process;
    }
    ScreenInput input;
    input.nKind = SCREEN_INPUT_STYLUS;
    input.nMessage = kind;
    input.x = x;
    input.y = y;
    PostScreenInput(*pTable, target, input);
    return true;
}

bool ScreenForwardKey(UINT msg, BYTE bVk, LPARAM lParam)
{
    if (!ScreenIsPresenting()) return false;
    int nSlot = -1;
    ScreenTable* pTable = Table(false, &nSlot);
    if (!pTable) return false;
    uint64_t nOwn;
    {
        std::lock_guard lock(WS().Lock());
        nOwn = ForegroundStampLocked();
    }
    const ProcessIdentity& self = ThisProcess();
    uint64_t nStamp = 0;
    const ProcessIdentity target = ForegroundScreenProcess(*pTable, &nStamp, &self);
    // Forwarded only when another process's foreground stamp is newer than this process's own;
    // lParam is cut to 32 bits.
    if (target.nPid == 0 || nStamp <= nOwn) return false;
    ScreenInput input;
    input.nKind = SCREEN_INPUT_KEY;
    input.nMessage = msg;
    input.nVk = bVk;
    input.nLParam = uint32_t(lParam);
    return PostScreenInput(*pTable, target, input);
}

bool UiAwaitSharedScreen(unsigned nTimeoutMs)
{
    int nSlot = -1;
    ScreenTable* pTable = Table(false, &nSlot);
    if (!pTable || nSlot < 0 || !ScreenIsPresenting()) return false;
    const uint32_t nChanges = __atomic_load_n(&pTable->nPresenterChanges, __ATOMIC_ACQUIRE);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    for (;;) {
        ProcessIdentity pending[SCREEN_SLOTS];
        uint32_t nPending = 0;
        {
            CScreenTableLock lock(*pTable);
            for (uint32_t i = 0; i < SCREEN_SLOTS; ++i) {
                const ScreenSlot& slot = pTable->slots[i];
                if (int(i) == nSlot || slot.process.nPid == 0) continue;
                // Counts wrap: a layer answers this presenting when it is not older than it.
                if (int32_t(__atomic_load_n(&slot.nPublishedFor, __ATOMIC_ACQUIRE) - nChanges) < 0)
                    pending[nPending++] = slot.process;
            }
        }
        bool bWaiting = false;
        // Slots of processes that have ended do not hold the wait.
        for (uint32_t i = 0; i < nPending && !bWaiting; ++i) bWaiting = IsProcessAlive(pending[i]);
        if (!bWaiting) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ScreenResetForTest()
{
    std::lock_guard lock(S().lock);
    // The stylus owner is cleared only in the root this process last opened.
    if (ScreenTable* pTable = S().pTable; pTable && S().nGeneration == TerminalRootGeneration()) {
        CScreenTableLock tableLock(*pTable);
        pTable->stylus = ProcessIdentity{};
    }
    if (S().nTestPresenting == 0) return;
    S().nTestPresenting = 0;
    PublishPresentingLocked();
}
