// Reference-counted shared pointer. XpSharedPtr<T> is the object's address and
// a heap counter that holds the object, a strong count, a weak count (one for
// all strong owners together plus one per weak reference) and a critical
// section of its own; every count change is one locked step, no atomics. An
// empty pointer still owns a counter of its own. The object is deleted
// through T* by whichever thread drops the last strong reference, outside the
// counter's lock; the counter goes with the last weak reference.
//
// Put an object under a shared pointer once and copy that pointer: two
// pointers built from the same raw address would each delete it.
// A single XpSharedPtr object is not guarded: copies of one pointer may live
// on several threads, but one pointer object must not be assigned on one
// thread while another reads it.
#pragma once

#include "XpSyncObject.h"

namespace XpSharedPtrDetail {

class _XpSharedCounterBase {
public:
    virtual ~_XpSharedCounterBase() = default;
    // Adds a strong reference.
    virtual void AddRef() = 0;
    // Drops a strong reference; the last one deletes the object and gives up
    // the strong owners' weak count.
    virtual void Release() = 0;
    // Adds a reference that keeps the counter (not the object) alive.
    virtual void WeakAddRef() = 0;
    // Drops such a reference; the last one deletes the counter.
    virtual void WeakRelease() = 0;
    // The strong count; a snapshot only.
    virtual int UseCount() const = 0;
    // Weak promotion in one locked step: adds a strong reference and returns
    // true when the strong count is above 0 and the object is still there,
    // else changes nothing and returns false.
    virtual bool AddRefIfAlive() = 0;
};

template <class T>
class _XpSharedCounter : public _XpSharedCounterBase {
public:
    explicit _XpSharedCounter(T* object) : m_ptr(object), m_useCount(1), m_weakCount(1) {}

    void AddRef() override {
        XpSingleLock lock(&m_cs);
        ++m_useCount;
    }

    void Release() override {
        T* doomed = nullptr;
        {
            XpSingleLock lock(&m_cs);
            if (--m_useCount != 0) return;
            // Cleared under the lock, so a weak holder never sees the object
            // once the count has reached 0.
            doomed = m_ptr;
            m_ptr = nullptr;
        }
        delete doomed;  // outside the lock: the destructor may take other locks
        WeakRelease();
    }

    void WeakAddRef() override {
        XpSingleLock lock(&m_cs);
        ++m_weakCount;
    }

    void WeakRelease() override {
        int remaining;
        {
            XpSingleLock lock(&m_cs);
            remaining = --m_weakCount;
        }
        if (remaining == 0) delete this;
    }

    int UseCount() const override {
        XpSingleLock lock(&m_cs);
        return m_useCount;
    }

    bool AddRefIfAlive() override {
        XpSingleLock lock(&m_cs);
        if (m_useCount <= 0 || m_ptr == nullptr) return false;
        ++m_useCount;
        return true;
    }

private:
    T* m_ptr;
    int m_useCount;
    int m_weakCount;
    mutable XpCriticalSection m_cs;
};

} // namespace XpSharedPtrDetail

template <class T>
class XpWeakPtr;

template <class T>
class XpSharedPtr {
public:
    // Empty: no object, a counter of its own (use count 1).
    XpSharedPtr() : ptr(nullptr), ref(new XpSharedPtrDetail::_XpSharedCounter<T>(nullptr)) {}

    // Takes ownership of `object` (may be null) with a new counter. The object
    // is later deleted through T*, so a base class T needs a virtual destructor.
    explicit XpSharedPtr(T* object) : ptr(object), ref(new XpSharedPtrDetail::_XpSharedCounter<T>(object)) {}

    XpSharedPtr(const XpSharedPtr& other) : ptr(other.ptr), ref(other.ref) { ref->AddRef(); }

    // Adds on the other's counter before releasing its own, so assigning a
    // pointer to itself (or to a copy of itself) is safe. The other's fields
    // are read first: releasing the old object may destroy `other`.
    XpSharedPtr& operator=(const XpSharedPtr& other) {
        T* newPtr = other.ptr;
        XpSharedPtrDetail::_XpSharedCounterBase* newRef = other.ref;
        newRef->AddRef();
        ref->Release();
        ptr = newPtr;
        ref = newRef;
        return *this;
    }

    ~XpSharedPtr() { ref->Release(); }

    // The object; null for an empty pointer.
    T* get() const { return ptr; }
    T* operator->() const { return ptr; }
    T& operator*() const { return *ptr; }

    // Strong references to the object (a snapshot).
    int UseCount() const { return ref->UseCount(); }

    // Equal when both hold the same object address; counters are not
    // compared, so two empty pointers are equal.
    bool operator==(const XpSharedPtr& other) const { return ptr == other.ptr; }
    bool operator!=(const XpSharedPtr& other) const { return ptr != other.ptr; }
    bool operator==(T* const& object) const { return ptr == object; }
    bool operator!=(T* const& object) const { return ptr != object; }

    T* ptr;
    XpSharedPtrDetail::_XpSharedCounterBase* ref;

private:
    template <class U>
    friend class XpWeakPtr;
    template <class U, class V>
    friend XpSharedPtr<U> XpStaticPtrCast(const XpSharedPtr<V>& source);
    template <class U, class V>
    friend XpSharedPtr<U> XpDynamicPtrCast(const XpSharedPtr<V>& source);

    struct ShareTag {};
    // Shares `counter` (already counted for this pointer).
    XpSharedPtr(T* object, XpSharedPtrDetail::_XpSharedCounterBase* counter, ShareTag)
        : ptr(object), ref(counter) {}
};

// Shares the source's counter with its address converted by static_cast (no
// run-time check). Use only when the type is known by other means.
template <class T, class U>
XpSharedPtr<T> XpStaticPtrCast(const XpSharedPtr<U>& source) {
    source.ref->AddRef();
    return XpSharedPtr<T>(static_cast<T*>(source.ptr), source.ref, typename XpSharedPtr<T>::ShareTag());
}

// Shares the source's counter when the object is a T; when it is not, or the
// source is empty, returns a new empty pointer with a counter of its own.
template <class T, class U>
XpSharedPtr<T> XpDynamicPtrCast(const XpSharedPtr<U>& source) {
    T* object = dynamic_cast<T*>(source.ptr);
    if (object == nullptr) return XpSharedPtr<T>();
    source.ref->AddRef();
    return XpSharedPtr<T>(object, source.ref, typename XpSharedPtr<T>::ShareTag());
}

// Weak reference: the object's address and its counter, keeping the counter
// alive but never the object. Promote() gives a strong pointer while the
// object lives and an empty one after the last strong reference has gone.
template <class T>
class XpWeakPtr {
public:
    // No object: promotes to an empty pointer.
    XpWeakPtr() : m_ptr(nullptr), m_ref(nullptr) {}

    explicit XpWeakPtr(const XpSharedPtr<T>& strong) : m_ptr(strong.ptr), m_ref(strong.ref) { m_ref->WeakAddRef(); }

    XpWeakPtr(const XpWeakPtr& other) : m_ptr(other.m_ptr), m_ref(other.m_ref) {
        if (m_ref) m_ref->WeakAddRef();
    }

    XpWeakPtr& operator=(const XpWeakPtr& other) {
        T* newPtr = other.m_ptr;
        XpSharedPtrDetail::_XpSharedCounterBase* newRef = other.m_ref;
        if (newRef) newRef->WeakAddRef();
        if (m_ref) m_ref->WeakRelease();
        m_ptr = newPtr;
        m_ref = newRef;
        return *this;
    }

    ~XpWeakPtr() {
        if (m_ref) m_ref->WeakRelease();
    }

    // A strong pointer to the object, or an empty pointer (with a counter of
    // its own) once the object is gone. The check and the new reference are
    // one locked step, so an object being released is never revived.
    XpSharedPtr<T> Promote() const {
        if (m_ref && m_ref->AddRefIfAlive())
            return XpSharedPtr<T>(m_ptr, m_ref, typename XpSharedPtr<T>::ShareTag());
        return XpSharedPtr<T>();
    }

private:
    T* m_ptr;
    XpSharedPtrDetail::_XpSharedCounterBase* m_ref;
};
