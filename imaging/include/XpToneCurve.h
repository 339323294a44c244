// One editable tone curve: control points in the unit square joined by cubic
// Bezier segments, turned on demand into an 8-bit or 16-bit lookup table.
// The table is built from 32 samples per segment joined by straight lines and
// only again after a change of the points or of the requested size or width.
//
// The point operations take no lock: a curve is edited by one thread. Table
// builds are serialised by m_cs, so several threads asking for the same
// table at once get one build and the same pointer.
#pragma once

#include <vector>

#include "XpGeometry.h"
#include "XpSerialize.h"
#include "XpSyncObject.h"

namespace voxa_tavik {
struct ToneCurveData;
}

class XpToneCurve : public XpSerialize {
public:
    typedef XpPointTemplate<double> Point;

    // The identity: points (0, 0) and (1, 1), no table yet.
    XpToneCurve();
    // Copies both point lists; the copy has no table and its own lock.
    XpToneCurve(const XpToneCurve& other);
    // Frees the table.
    ~XpToneCurve() override;

    // Copies both point lists and marks the table stale; the own table stays
    // allocated and is rebuilt on the next request.
    void CopyFrom(const XpToneCurve& other);
    XpToneCurve& operator=(const XpToneCurve& other);
    // True when both point lists equal `other`'s bit for bit, so that both
    // curves give the same tables. No lock, like CopyFrom.
    bool HasThePointsOf(const XpToneCurve& other) const;
    // Exchanges both point lists and the tables with `other`; nothing is
    // copied or allocated. Like CopyFrom it takes no lock: no other thread
    // may use either curve meanwhile. Swapping with itself does nothing.
    void Swap(XpToneCurve& other);

    // Back to the identity.
    void Reset();
    // Exactly two points, exactly (0, 0) and (1, 1).
    bool IsIdentity() const;

    // Inserts in x order and returns the new point's index. With fewer than
    // two points the point is appended. A point on the x of an existing one
    // is moved by 1 % of the gap to its neighbour (right of point 0, left of
    // any other).
    int InsertControlPoint(const Point& p);
    // Replace or remove point `index` (no reordering); an index at or beyond
    // the count is ignored.
    void SetControlPoint(unsigned index, const Point& p);
    void RemoveControlPoint(unsigned index);

    int GetControlPointCount() const { return static_cast<int>(m_controlPoints.size()); }
    // The point's address (0 <= index < count), null outside that range.
    Point* GetControlPoint(int index);
    const std::vector<Point>& GetControlPoints() const { return m_controlPoints; }
    // 3n - 2 points for n >= 2 control points, else empty; segment s uses
    // points 3s .. 3s + 3.
    const std::vector<Point>& GetBezierPoints() const { return m_bezierPoints; }

    // Index of the first control point closer than 0.1 to p, else -1.
    int FindControlPoint(const Point& p) const;
    // Hit test: p lies within 0.1 of a chord of the current table (a 65536
    // entry 16-bit table is built when there is none yet).
    bool IsNearCurve(const Point& p);

    // A table of `count` 16-bit entries (0..65535) or `size` 8-bit entries
    // (0..255), owned by the curve. It stays valid until a build with
    // another byte size or the curve's destruction. Without Bezier points
    // (or for count <= 0) nothing is built: the table built before is
    // returned when it has the requested width and at least that many
    // entries, else null. Null also when memory runs out.
    unsigned short* GetLUT16(int count);
    unsigned char* GetLUT8(int size);

    // Imports a raw curve record of kind 2 (other kinds are ignored): points
    // with x 0 and 511 replace the ends; ends the record does not supply give
    // way to its points while more than two points remain.
    void SetFromRawCurve(const voxa_tavik::ToneCurveData& record);

    // "ToneCurve" { "ControlPointCount", "ControlPoint%d" { "X", "Y" } }.
    // 0 or 0x8000. A failed Read leaves the curve unchanged; a failed Write
    // leaves what it added.
    int Read(XpIniElement* node) override;
    int Write(XpIniElement* node) override;

private:
    void RebuildBezierPoints();
    // Under m_cs: (re)allocates for `count` entries of `bits` and fills the
    // table when stale. Null when nothing can be returned.
    void* GetLUT(int count, int bits);
    void FillLUT();

    std::vector<Point> m_controlPoints;
    std::vector<Point> m_bezierPoints;
    // The table's storage; LutData() is null while it has none.
    void* LutData();
    std::vector<unsigned short> m_lut;
    int m_lutBitCount;
    int m_lutSize;
    bool m_lutNeedUpdate;
    XpCriticalSection m_cs;
};
