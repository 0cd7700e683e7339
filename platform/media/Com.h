// The essentials of COM that the capture graph is built with: GUIDs,
// HRESULTs with their real values, IUnknown with reference counting and
// QueryInterface, per-thread initialisation and object creation by class
// identifier (only the classes of this platform are known).
#pragma once

#include <atomic>
#include <cstring>
#include <memory>
#include <utility>

#include "core/WinTypes.h"

#ifndef GUID_DEFINED
#define GUID_DEFINED
typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID;
#endif
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
#define IsEqualIID IsEqualGUID
#define IsEqualCLSID IsEqualGUID

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define MAKE_HRESULT_VALUE(n) ((HRESULT)(n))

#define S_OK MAKE_HRESULT_VALUE(0x00000000)
#define S_FALSE MAKE_HRESULT_VALUE(0x00000001)
#define E_NOTIMPL MAKE_HRESULT_VALUE(0x80004001)
#define E_NOINTERFACE MAKE_HRESULT_VALUE(0x80004002)
#define E_POINTER MAKE_HRESULT_VALUE(0x80004003)
#define E_ABORT MAKE_HRESULT_VALUE(0x80004004)
#define E_FAIL MAKE_HRESULT_VALUE(0x80004005)
#define E_UNEXPECTED MAKE_HRESULT_VALUE(0x8000FFFF)
#define E_ACCESSDENIED MAKE_HRESULT_VALUE(0x80070005)
#define E_HANDLE MAKE_HRESULT_VALUE(0x80070006)
#define E_OUTOFMEMORY MAKE_HRESULT_VALUE(0x8007000E)
#define E_INVALIDARG MAKE_HRESULT_VALUE(0x80070057)
#define CLASS_E_NOAGGREGATION MAKE_HRESULT_VALUE(0x80040110)
#define REGDB_E_CLASSNOTREG MAKE_HRESULT_VALUE(0x80040154)
#define CO_E_NOTINITIALIZED MAKE_HRESULT_VALUE(0x800401F0)
#define RPC_E_CHANGED_MODE MAKE_HRESULT_VALUE(0x80010106)
// A Win32 error carried as an HRESULT.
#define HRESULT_FROM_WIN32(n) \
    ((HRESULT)(n) <= 0 ? (HRESULT)(n) : (HRESULT)((((DWORD)(n)) & 0x0000FFFFu) | 0x80070000u))

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)

extern const IID IID_IUnknown;
extern const IID IID_IPersist;

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;  // objects go away through Release only
};
typedef IUnknown* LPUNKNOWN;

struct IPersist : IUnknown {
    virtual HRESULT GetClassID(CLSID* pClassId) = 0;

protected:
    ~IPersist() = default;
};

// Initialisation of COM for the calling thread: S_OK the first time,
// S_FALSE when it already was (each success wants one CoUninitialize).
HRESULT CoInitializeEx(void* pReserved, DWORD dwCoInit);
HRESULT CoInitialize(void* pReserved);
void CoUninitialize();
// Whether the calling thread has initialised COM.
bool IsComInitialized();

// Creates an object of one of the platform's classes; CO_E_NOTINITIALIZED
// on a thread that has not initialised COM, REGDB_E_CLASSNOTREG for a class
// nobody registered.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pOuter, DWORD dwClsContext, REFIID riid, void** ppv);

// The platform's modules register their classes: the factory answers a new
// object queried for riid, or a failure code.
typedef HRESULT (*ComClassFactory)(REFIID riid, void** ppv);
void RegisterComClass(REFCLSID rclsid, ComClassFactory factory);

// The reference count of an object implementing one or more interfaces.
class CComRefCount
{
public:
    ULONG AddRefCount() { return ULONG(m_nRefs.fetch_add(1, std::memory_order_relaxed) + 1); }
    // The count after the release; the owner deletes itself at 0.
    ULONG ReleaseCount() { return ULONG(m_nRefs.fetch_sub(1, std::memory_order_acq_rel) - 1); }
    ULONG Count() const { return ULONG(m_nRefs.load()); }

private:
    std::atomic<long> m_nRefs{1};
};

// Implements IUnknown's counting for a class C whose creator holds the
// first reference (count 1 at construction).
#define DECLARE_COM_REFCOUNT()                                       \
    ULONG AddRef() override { return m_refs.AddRefCount(); }         \
    ULONG Release() override                                         \
    {                                                                \
        const ULONG n = m_refs.ReleaseCount();                       \
        if (n == 0) delete this;                                     \
        return n;                                                    \
    }                                                                \
    CComRefCount m_refs;

// An owning interface pointer: releases what it holds.
template <typename T>
class CComPtr
{
public:
    CComPtr() = default;
    CComPtr(T* p) : m_p(p)
    {
        if (m_p) m_p->AddRef();
    }
    CComPtr(const CComPtr& other) : CComPtr(other.m_p) {}
    CComPtr(CComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~CComPtr() { Release(); }
    CComPtr& operator=(const CComPtr& other)
    {
        if (this != std::addressof(other)) {
            CComPtr copy(other);
            std::swap(m_p, copy.m_p);
        }
        return *this;
    }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != std::addressof(other)) {
            Release();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }
    CComPtr& operator=(T* p) { return *this = CComPtr(p); }

    // Takes over a reference the caller already owns.
    static CComPtr Adopt(T* p)
    {
        CComPtr ptr;
        ptr.m_p = p;
        return ptr;
    }
    T* Detach() { return std::exchange(m_p, nullptr); }
    void Release()
    {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    operator T*() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For out-parameters: the pointer must be empty.
    T** operator&() { return &m_p; }
    void** AsOut() { return reinterpret_cast<void**>(&m_p); }

    template <typename Q>
    HRESULT QueryInterface(REFIID riid, CComPtr<Q>& out) const
    {
        if (!m_p) return E_POINTER;
        out.Release();
        return m_p->QueryInterface(riid, out.AsOut());
    }

private:
    T* m_p = nullptr;
};
