// Tone curve: point editing, the Bezier polygon through the points, the
// lookup-table walk, the hit tests, the raw-record import and the settings
// tree form.
//
// The table walk trusts nothing about the points: points outside the unit
// square or out of x order (possible through SetControlPoint, Read and raw
// values outside 0..511) still write only inside the table, and entries the
// walk does not reach stay 0.
#include "XpToneCurve.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "ToneCurveData.h"
#include "XpResult.h"

namespace {

const int kSamplesPerSegment = 32;
const double kFindDistance = 0.1;
const double kNearDistance = 0.1;

double Length(const XpToneCurve::Point& p) {
    return std::sqrt(p.x * p.x + p.y * p.y);
}

// The integer part of v, clamped to 0..full (NaN gives 0).
unsigned ClampLevel(double v, unsigned full) {
    if (!(v > 0.0))
        return 0;
    if (v >= static_cast<double>(full))
        return full;
    return static_cast<unsigned>(v);
}

// Distance from p to the chord a-b; 1000000 when the foot of the
// perpendicular lies outside the chord. a != b.
double DistanceToChord(const XpToneCurve::Point& p, const XpToneCurve::Point& a,
                       const XpToneCurve::Point& b) {
    double ex = b.x - a.x, ey = b.y - a.y;
    double t = -((a.x - p.x) * ex + (a.y - p.y) * ey) / (ex * ex + ey * ey);
    if (!(t >= 0.0 && t <= 1.0))
        return 1000000.0;
    double dx = a.x + t * ex - p.x, dy = a.y + t * ey - p.y;
    return std::sqrt(dx * dx + dy * dy);
}

// v clamped to lo..hi, NaN to lo, as a 64-bit integer (after truncation).
int64_t TruncClamped(double v, int64_t lo, int64_t hi) {
    if (!(v > static_cast<double>(lo)))
        return lo;
    if (v >= static_cast<double>(hi))
        return hi;
    return static_cast<int64_t>(v);
}

// Bit-for-bit equal point lists (a point that merely compares equal, as
// 0.0 and -0.0 do, counts as a change and is copied).
bool SamePoints(const std::vector<XpToneCurve::Point>& a, const std::vector<XpToneCurve::Point>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

} // namespace

XpToneCurve::XpToneCurve() : m_lutBitCount(0), m_lutSize(0), m_lutNeedUpdate(true) {
    Reset();
}

XpToneCurve::XpToneCurve(const XpToneCurve& other)
    : XpSerialize(),
      m_controlPoints(other.m_controlPoints),
      m_bezierPoints(other.m_bezierPoints),
      m_lutBitCount(0),
      m_lutSize(0),
      m_lutNeedUpdate(true) {}

XpToneCurve::~XpToneCurve() = default;

void* XpToneCurve::LutData() { return m_lut.empty() ? nullptr : m_lut.data(); }

void XpToneCurve::CopyFrom(const XpToneCurve& other) {
    // The same points (a set copied over a recent copy of itself): nothing
    // is written, and the table built from these points stays valid.
    if (HasThePointsOf(other))
        return;
    m_controlPoints = other.m_controlPoints;
    m_bezierPoints = other.m_bezierPoints;
    m_lutNeedUpdate = true;
}

XpToneCurve& XpToneCurve::operator=(const XpToneCurve& other) {
    if (this != &other)
        CopyFrom(other);
    return *this;
}

bool XpToneCurve::HasThePointsOf(const XpToneCurve& other) const {
    return SamePoints(m_controlPoints, other.m_controlPoints) && SamePoints(m_bezierPoints, other.m_bezierPoints);
}

void XpToneCurve::Swap(XpToneCurve& other) {
    if (this == &other)
        return;
    m_controlPoints.swap(other.m_controlPoints);
    m_bezierPoints.swap(other.m_bezierPoints);
    m_lut.swap(other.m_lut);
    std::swap(m_lutBitCount, other.m_lutBitCount);
    std::swap(m_lutSize, other.m_lutSize);
    std::swap(m_lutNeedUpdate, other.m_lutNeedUpdate);
}

void XpToneCurve::Reset() {
    m_controlPoints.clear();
    m_controlPoints.push_back(Point(0.0, 0.0));
    m_controlPoints.push_back(Point(1.0, 1.0));
    RebuildBezierPoints();
}

bool XpToneCurve::IsIdentity() const {
    return m_controlPoints.size() == 2 && m_controlPoints[0].x == 0.0 && m_controlPoints[0].y == 0.0 &&
           m_controlPoints[1].x == 1.0 && m_controlPoints[1].y == 1.0;
}

int XpToneCurve::InsertControlPoint(const Point& p) {
    size_t n = m_controlPoints.size();
    size_t index = n;
    Point q = p;
    if (n >= 2) {
        for (size_t i = 0; i < n; ++i) {
            double xi = m_controlPoints[i].x;
            if (!(p.x <= xi))
                continue;
            if (p.x < xi) {
                index = i;
            } else if (i == 0) {
                q.x = p.x + 0.01 * (m_controlPoints[1].x - m_controlPoints[0].x);
                index = 1;
            } else {
                q.x = p.x - 0.01 * (xi - m_controlPoints[i - 1].x);
                index = i;
            }
            break;
        }
    }
    m_controlPoints.insert(m_controlPoints.begin() + static_cast<long>(index), q);
    RebuildBezierPoints();
    return static_cast<int>(index);
}

void XpToneCurve::SetControlPoint(unsigned index, const Point& p) {
    if (index >= m_controlPoints.size())
        return;
    m_controlPoints[index] = p;
    RebuildBezierPoints();
}

void XpToneCurve::RemoveControlPoint(unsigned index) {
    if (index >= m_controlPoints.size())
        return;
    m_controlPoints.erase(m_controlPoints.begin() + index);
    RebuildBezierPoints();
}

XpToneCurve::Point* XpToneCurve::GetControlPoint(int index) {
    if (index < 0 || index >= GetControlPointCount())
        return nullptr;
    return &m_controlPoints[static_cast<size_t>(index)];
}

// Handles from the tangent rule, each shortened in x so that it never
// reaches past its neighbour (keeps every segment monotonic in x). A zero
// neighbour vector or tangent (coincident points) gives zero handles.
void XpToneCurve::RebuildBezierPoints() {
    m_lutNeedUpdate = true;
    m_bezierPoints.clear();
    size_t n = m_controlPoints.size();
    if (n < 2)
        return;
    m_bezierPoints.reserve(3 * n - 2);
    m_bezierPoints.push_back(m_controlPoints[0]);
    m_bezierPoints.push_back(m_controlPoints[0]);
    for (size_t i = 1; i + 1 < n; ++i) {
        const Point& a = m_controlPoints[i - 1];
        const Point& p = m_controlPoints[i];
        const Point& c = m_controlPoints[i + 1];
        Point d1(a.x - p.x, a.y - p.y), d2(c.x - p.x, c.y - p.y);
        double l1 = Length(d1), l2 = Length(d2);
        Point hIn, hOut;
        if (l1 > 0.0 && l2 > 0.0) {
            Point t(d2.x * (l1 / l2) - d1.x * (l2 / l1), d2.y * (l1 / l2) - d1.y * (l2 / l1));
            double lt = Length(t);
            if (lt > 0.0 && std::isfinite(lt)) {
                hIn = Point(-t.x * l1 / (3.0 * lt), -t.y * l1 / (3.0 * lt));
                hOut = Point(t.x * l2 / (3.0 * lt), t.y * l2 / (3.0 * lt));
                if (std::fabs(hIn.x) > 1e-10 && std::fabs(hIn.x) > std::fabs(d1.x)) {
                    double s = std::fabs(d1.x) / std::fabs(hIn.x);
                    hIn = Point(hIn.x * s, hIn.y * s);
                }
                if (std::fabs(hOut.x) > 1e-10 && std::fabs(hOut.x) > std::fabs(d2.x)) {
                    double s = std::fabs(d2.x) / std::fabs(hOut.x);
                    hOut = Point(hOut.x * s, hOut.y * s);
                }
            }
        }
        m_bezierPoints.push_back(Point(p.x + hIn.x, p.y + hIn.y));
        m_bezierPoints.push_back(p);
        m_bezierPoints.push_back(Point(p.x + hOut.x, p.y + hOut.y));
    }
    m_bezierPoints.push_back(m_controlPoints[n - 1]);
    m_bezierPoints.push_back(m_controlPoints[n - 1]);

    // Each handle alone stays inside its gap, but the two handles of one
    // segment can still cross in x (a steep step between close points), and
    // the segment then runs backwards in x. Shorten both, keeping their
    // directions, until they meet.
    for (size_t s = 0; s + 1 < n; ++s) {
        Point& b0 = m_bezierPoints[3 * s];
        Point& b1 = m_bezierPoints[3 * s + 1];
        Point& b2 = m_bezierPoints[3 * s + 2];
        Point& b3 = m_bezierPoints[3 * s + 3];
        double out = b1.x - b0.x, in = b2.x - b3.x, gap = b3.x - b0.x;
        if (!(gap >= 0.0 && out >= 0.0 && in <= 0.0 && b1.x > b2.x))
            continue;
        double f = gap / (out - in);
        b1 = Point(b0.x + (b1.x - b0.x) * f, b0.y + (b1.y - b0.y) * f);
        b2 = Point(b3.x + (b2.x - b3.x) * f, b3.y + (b2.y - b3.y) * f);
    }
}

int XpToneCurve::FindControlPoint(const Point& p) const {
    for (size_t i = 0; i < m_controlPoints.size(); ++i) {
        Point d(m_controlPoints[i].x - p.x, m_controlPoints[i].y - p.y);
        if (Length(d) < kFindDistance)
            return static_cast<int>(i);
    }
    return -1;
}

// Walks the table in chords of about a tenth of its width around p.x; the
// table is used as it stands (any width and size, even when stale).
bool XpToneCurve::IsNearCurve(const Point& p) {
    XpSingleLock lock(&m_cs);
    if (!LutData())
        GetLUT16(65536);
    if (!LutData() || m_lutSize <= 0)
        return false;
    const int64_t n = m_lutSize;
    const double full = m_lutBitCount == 8 ? 255.0 : 65535.0;
    const int64_t d = static_cast<int64_t>(static_cast<double>(n) * 0.1);
    const int64_t step = d / 4 > 0 ? d / 4 : 1;
    // Beyond these bounds every chord end clamps to the same entry.
    const int64_t centre = TruncClamped(p.x * static_cast<double>(n), -n - d - 1, 2 * n + d + 1);
    auto level = [&](int64_t k) {
        if (m_lutBitCount == 8)
            return static_cast<const unsigned char*>(LutData())[k] / full;
        return static_cast<const unsigned short*>(LutData())[k] / full;
    };
    auto clampIndex = [&](int64_t k) { return k < 0 ? 0 : (k > n - 1 ? n - 1 : k); };
    for (int64_t k = centre - d, end = centre + d; k < end;) {
        int64_t a = clampIndex(k);
        k += step;
        int64_t b = clampIndex(k);
        if (a == b)
            continue;
        Point pa(static_cast<double>(a) / n, level(a)), pb(static_cast<double>(b) / n, level(b));
        if (DistanceToChord(p, pa, pb) < kNearDistance)
            return true;
    }
    return false;
}

unsigned short* XpToneCurve::GetLUT16(int count) {
    return static_cast<unsigned short*>(GetLUT(count, 16));
}

unsigned char* XpToneCurve::GetLUT8(int size) {
    return static_cast<unsigned char*>(GetLUT(size, 8));
}

void* XpToneCurve::GetLUT(int count, int bits) {
    XpSingleLock lock(&m_cs);
    if (count <= 0 || m_bezierPoints.empty()) {
        // Nothing to build from: an old table only where it is safe to read
        // as asked.
        if (LutData() && m_lutBitCount == bits && m_lutSize >= count)
            return LutData();
        return nullptr;
    }
    if (count != m_lutSize || bits != m_lutBitCount) {
        size_t newBytes = static_cast<size_t>(count) * static_cast<size_t>(bits / 8);
        size_t oldBytes = static_cast<size_t>(m_lutSize) * static_cast<size_t>(m_lutBitCount / 8);
        if (!LutData() || newBytes != oldBytes) {
            // Whole 16-bit entries; an 8-bit table uses their bytes.
            m_lut.clear();
            try {
                m_lut.resize((newBytes + 1) / 2);
            } catch (const std::bad_alloc&) {
                m_lut.clear();
                m_lutSize = 0;
                m_lutBitCount = 0;
                m_lutNeedUpdate = true;
                return nullptr;
            }
        }
        m_lutNeedUpdate = true;
        m_lutBitCount = bits;
        m_lutSize = count;
    }
    if (m_lutNeedUpdate) {
        FillLUT();
        m_lutNeedUpdate = false;
    }
    return LutData();
}

// 32 points per segment, straight lines between them, from input 0; the tail
// after the last point holds the last level.
void XpToneCurve::FillLUT() {
    const int64_t count = m_lutSize;
    const double n = static_cast<double>(count);
    const unsigned full = m_lutBitCount == 8 ? 255u : 65535u;
    const size_t entryBytes = m_lutBitCount == 8 ? 1 : 2;
    std::memset(LutData(), 0, static_cast<size_t>(count) * entryBytes);
    auto store = [&](int64_t k, unsigned v) {
        if (full == 255u)
            static_cast<unsigned char*>(LutData())[k] = static_cast<unsigned char>(v);
        else
            static_cast<unsigned short*>(LutData())[k] = static_cast<unsigned short>(v);
    };

    const size_t segments = m_controlPoints.size() - 1;
    if (m_bezierPoints.size() < 3 * segments + 1)
        return;
    const Point* bz = m_bezierPoints.data();
    Point q(0.0, bz[0].y);
    for (size_t s = 0; s < segments; ++s) {
        const Point& b0 = bz[3 * s];
        const Point& b1 = bz[3 * s + 1];
        const Point& b2 = bz[3 * s + 2];
        const Point& b3 = bz[3 * s + 3];
        for (int j = 1; j <= kSamplesPerSegment; ++j) {
            double u = static_cast<double>(j) / kSamplesPerSegment, v = 1.0 - u;
            double c0 = v * v * v, c1 = 3.0 * v * v * u, c2 = 3.0 * v * u * u, c3 = u * u * u;
            Point r(c0 * b0.x + c1 * b1.x + c2 * b2.x + c3 * b3.x, c0 * b0.y + c1 * b1.y + c2 * b2.y + c3 * b3.y);
            double k0 = std::trunc(q.x * n), k1 = std::trunc(r.x * n);
            if (k1 > k0) {
                double slope = (r.y - q.y) / (r.x - q.x);
                int64_t lo = TruncClamped(k0, 0, count), hi = TruncClamped(k1, 0, count);
                for (int64_t k = lo; k < hi; ++k) {
                    double b = static_cast<double>(k) - k0;
                    store(k, ClampLevel((q.y + slope * b / n) * full, full));
                }
            }
            q = r;
        }
    }
    if (q.x < 1.0) {
        unsigned level = ClampLevel(q.y * full, full);
        for (int64_t k = TruncClamped(std::trunc(q.x * n), 0, count); k < count; ++k)
            store(k, level);
    }
}

void XpToneCurve::SetFromRawCurve(const voxa_tavik::ToneCurveData& record) {
    if (record.m_kind != 2)
        return;
    Reset();
    bool zeroEnd = false, oneEnd = false;
    int count = record.m_pointCount;
    if (count < 0)
        count = 0;
    if (count > voxa_tavik::ToneCurveData::kMaxPoints)
        count = voxa_tavik::ToneCurveData::kMaxPoints;
    for (int i = 0; i < count; ++i) {
        int a = static_cast<int16_t>(record.m_points[i][0]);
        int b = static_cast<int16_t>(record.m_points[i][1]);
        if (a == 0) {
            SetControlPoint(0, Point(0.0, b / 511.0));
            zeroEnd = true;
        } else if (a == 511) {
            for (size_t k = m_controlPoints.size(); k-- > 0;) {
                if (m_controlPoints[k].x == 1.0) {
                    SetControlPoint(static_cast<unsigned>(k), Point(1.0, b / 511.0));
                    break;
                }
            }
            oneEnd = true;
        } else {
            InsertControlPoint(Point(a / 511.0, b / 511.0));
        }
    }
    for (size_t k = m_controlPoints.size(); k-- > 0;) {
        if (m_controlPoints.size() < 3)
            break;
        double x = m_controlPoints[k].x;
        if ((x == 0.0 && !zeroEnd) || (x == 1.0 && !oneEnd))
            RemoveControlPoint(static_cast<unsigned>(k));
    }
}

int XpToneCurve::Write(XpIniElement* node) {
    if (!node)
        return XP_E_GENERIC;
    node->Add("ToneCurve", XpIniElement::kDict, 0);
    XpIniElement* curve = node->Find("ToneCurve");
    if (!curve || !WriteInt(curve, "ControlPointCount", GetControlPointCount()))
        return XP_E_GENERIC;
    XpString key;
    for (size_t i = 0; i < m_controlPoints.size(); ++i) {
        key.Format("ControlPoint%d", static_cast<int>(i));
        if (!WritePoint(curve, key, m_controlPoints[i]))
            return XP_E_GENERIC;
    }
    return 0;
}

int XpToneCurve::Read(XpIniElement* node) {
    if (!node)
        return XP_E_GENERIC;
    XpIniElement* curve = node->Find("ToneCurve");
    if (!curve || curve->GetType() != XpIniElement::kDict)
        return XP_E_GENERIC;
    int32_t count = 0;
    if (!ReadInt(curve, "ControlPointCount", &count))
        return XP_E_GENERIC;
    std::vector<Point> points;
    XpString key;
    for (int32_t i = 0; i < count; ++i) {
        key.Format("ControlPoint%d", static_cast<int>(i));
        Point p;
        if (!ReadPoint(curve, key, &p))
            return XP_E_GENERIC;
        points.push_back(p);
    }
    m_controlPoints.swap(points);
    RebuildBezierPoints();
    return 0;
}
