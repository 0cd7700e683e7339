// The classes of the capture graph that CoCreateInstance knows.
#include <mutex>

#include "media/Allocator.h"
#include "media/CaptureSource.h"
#include "media/FilterGraph.h"
#include "media/VideoRenderer.h"

namespace {
// Whatever the query returns is returned, and the pointer the query hands back is the only one the
// caller gets.
template <typename T>
HRESULT CreateObject(REFIID riid, void** ppv)
{
    T* pObject = new T();
    const HRESULT hr = pObject->QueryInterface(riid, ppv);
    pObject->Release();  // the query's reference is the caller's
    return hr;
}
}

// call_once makes concurrent first calls of CoCreateInstance register the classes exactly once.
// Later calls return at once.
void RegisterMediaClasses()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        RegisterComClass(CLSID_FilterGraph, &CreateObject<CFilterGraph>);
        RegisterComClass(CLSID_CaptureGraphBuilder2, &CreateObject<CCaptureGraphBuilder>);
        RegisterComClass(CLSID_VideoCapture, &CreateObject<CVideoCaptureSource>);
        RegisterComClass(CLSID_VideoRenderer, &CreateObject<CVideoRenderer>);
        RegisterComClass(CLSID_MemoryAllocator, &CreateObject<CMemAllocator>);
    });
}
