// The first stored float of a record that is no finite number.
//
// Placements, angles, distances, speeds and times read from a record feed
// matrices, the physics and the camera; one NaN or infinity there spreads to
// everything derived from it. Records whose floats all have such uses are
// checked when they are set up: the walk goes through the record's field list
// (its nested structures, fixed arrays, following arrays and the arrays its
// references reach) and names the first float that is not finite, with its
// path ("Pos.x", "BeadValues[2].pitch_adjust"). The record's blob has passed
// its check and fix: its references lead inside it.
#pragma once

#include "Shared/Assets/Fields.h"

#include <cmath>
#include <string>

namespace Fields {

struct NonFinite
{
    std::string path; // empty: every float is finite
    double value = 0.0;

    explicit operator bool() const { return !path.empty(); }
};

class NonFiniteFinder : public Visitor<NonFiniteFinder>
{
public:
    using Visitor<NonFiniteFinder>::operator();

    const NonFinite& Found() const { return found_; }

    template <class T>
    void Number(const char* name, be<T>& field)
    {
        if constexpr (std::is_floating_point_v<T>)
            Check(name, static_cast<double>(field.get()));
    }

    template <class T, size_t N>
    void FixedArray(const char* name, T (&elements)[N])
    {
        for (size_t i = 0; i < N && !found_; ++i)
            Element(name, i, elements[i]);
    }

    template <class T>
    void Struct(const char* name, T& structure)
    {
        Scope scope(*this, name);
        structure.VisitFields(*this);
    }

    template <class T>
    void Reference(const char* name, Pointer32<T>& pointer, uint64_t count, bool)
    {
        if constexpr (Listed<T> || IsBe<T>::value)
        {
            T* elements = pointer.Get();
            for (uint64_t i = 0; elements && i < count && !found_; ++i)
                Element(name, i, elements[i]);
        }
    }

    template <class T, class C>
    void FollowingArray(const char* name, TailArray<T> at, be<C>*, uint64_t count, Pointer32<T>*)
    {
        const uint64_t offset = at.tail->Take(count, StoredSize<T>, at.align);
        if constexpr (Listed<T> || IsBe<T>::value)
        {
            T* elements = reinterpret_cast<T*>(at.tail->Record() + offset);
            for (uint64_t i = 0; i < count && !found_; ++i)
                Element(name, i, elements[i]);
        }
    }

private:
    // The path of the structure being walked, restored when its walk ends.
    class Scope
    {
    public:
        Scope(NonFiniteFinder& finder, const std::string& name) : finder_(finder), length_(finder.path_.size())
        {
            finder_.path_ += finder_.path_.empty() ? name : "." + name;
        }
        ~Scope() { finder_.path_.resize(length_); }

    private:
        NonFiniteFinder& finder_;
        size_t length_;
    };

    template <class T>
    void Element(const char* name, uint64_t index, T& element)
    {
        const std::string indexed = std::string(name) + "[" + std::to_string(index) + "]";
        if constexpr (IsBe<T>::value)
            Number(indexed.c_str(), element);
        else if constexpr (Listed<T>)
        {
            Scope scope(*this, indexed);
            element.VisitFields(*this);
        }
    }

    void Check(const char* name, double value)
    {
        if (found_ || std::isfinite(value))
            return;
        found_.path = path_.empty() ? name : path_ + "." + name;
        found_.value = value;
    }

    std::string path_;
    NonFinite found_;
};

// The first float of `record` (and of the arrays it holds and reaches) that is
// not finite; empty when there is none.
template <class R>
NonFinite FindNonFinite(R& record)
{
    NonFiniteFinder finder;
    const_cast<std::remove_const_t<R>&>(record).VisitFields(finder);
    return finder.Found();
}

// The same for one structured field of a record, its paths under `name`.
template <class F>
NonFinite FindNonFinite(F& field, const char* name)
{
    NonFiniteFinder finder;
    finder.Struct(name, const_cast<std::remove_const_t<F>&>(field));
    return finder.Found();
}

} // namespace Fields
