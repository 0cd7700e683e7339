// A device context held for one drawing operation: the lock, the target
// surface, the clip, and a DIB section brought in line before and after.
#pragma once

#include <mutex>

#include "ui/internal/Gdi.h"

class CDrawScope
{
public:
    explicit CDrawScope(HDC hdc) : m_lock(GdiLock())
    {
        m_dc = DcLookup(hdc);
        if (!m_dc) return;
        m_pSurface = m_dc->Target();
        if (m_dc->kind == CDcObject::Kind::Memory && m_dc->bitmap) m_dc->bitmap->ImportDib();
        m_clip = m_dc->EffectiveClip();
    }
    ~CDrawScope()
    {
        if (m_bModified && m_dc && m_dc->kind == CDcObject::Kind::Memory && m_dc->bitmap) m_dc->bitmap->ExportDib();
    }
    CDrawScope(const CDrawScope&) = delete;
    CDrawScope& operator=(const CDrawScope&) = delete;

    explicit operator bool() const { return m_dc && m_pSurface; }
    CDcObject& Dc() { return *m_dc; }
    CSurface& Surface() { return *m_pSurface; }
    const CRegionData& Clip() const { return m_clip; }
    void Modified() { m_bModified = true; }
    // Logical rectangle to surface coordinates.
    RECT ToSurface(const RECT& rc) const
    {
        return RECT{m_dc->SurfaceX(rc.left), m_dc->SurfaceY(rc.top), m_dc->SurfaceX(rc.right),
                    m_dc->SurfaceY(rc.bottom)};
    }

private:
    std::lock_guard<std::recursive_mutex> m_lock;
    std::shared_ptr<CDcObject> m_dc;
    CSurface* m_pSurface = nullptr;
    CRegionData m_clip;
    bool m_bModified = false;
};

// Applies a binary raster operation (R2_*) of a pen or brush colour.
uint32_t ApplyRop2(int nRop2, uint32_t dst, uint32_t src);
// Fills an area (surface coordinates, already clipped) with a brush.
void FillWithBrush(CDrawScope& scope, const CRegionData& area, const CBrushObject& brush);
