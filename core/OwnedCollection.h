/*
 * Holds each item in its own heap allocation behind a vector of unique_ptr, so growth moves the
 * pointers and not the items. Indexed access and deletion go through one range check that raises
 * EListError, and copying goes through Assign. Iteration hides the pointers and yields the items.
 */
#pragma once
// A collection that owns its items. References returned by Add and Items
// stay valid while the collection grows; copying a collection copies every
// item (deep copy).
#include <memory>
#include <string>
#include <vector>

#include "core/Exceptions.h"

namespace core {

template <class T>
class TOwnedCollection {
public:
    TOwnedCollection() = default;
    virtual ~TOwnedCollection() = default;
    TOwnedCollection(const TOwnedCollection& o) { Assign(o); }
    TOwnedCollection& operator=(const TOwnedCollection& o) {
        if (this != &o) Assign(o);
        return *this;
    }
    // A move hands over the pointers, so references to items stay good and now belong to the
    // target.
    TOwnedCollection(TOwnedCollection&&) noexcept = default;
    TOwnedCollection& operator=(TOwnedCollection&&) noexcept = default;

    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }

    T& Items(int i) { return *items_.at(Check(i)); }
    const T& Items(int i) const { return *items_.at(Check(i)); }
    T& operator[](int i) { return Items(i); }
    const T& operator[](int i) const { return Items(i); }

    T& Add() { items_.push_back(std::make_unique<T>()); return *items_.back(); }
    T& Add(std::unique_ptr<T> item) { items_.push_back(std::move(item)); return *items_.back(); }
    T& Insert(int i) {
        // Check is not used here because i == Count() is valid and appends: with 3 items, 0 to 3
        // are accepted.
        if (i < 0 || i > Count()) throw EListError("Índice da lista fora dos limites (" + std::to_string(i) + ")");
        return **items_.insert(items_.begin() + i, std::make_unique<T>());
    }
    void Delete(int i) { items_.erase(items_.begin() + Check(i)); }
    void Clear() { items_.clear(); }
    void Assign(const TOwnedCollection& o) {
        if (this == &o) return;
        // The copies are built aside, so if copying an item throws, the current items are
        // untouched.
        std::vector<std::unique_ptr<T>> copy;
        copy.reserve(o.items_.size());
        for (const auto& it : o.items_) copy.push_back(std::make_unique<T>(*it));
        items_ = std::move(copy);
    }

    // Range-for over the items themselves.
    template <class It, class V>
    struct Iter {
        // Wraps a vector iterator, so adding or deleting during a loop can invalidate it, even
        // though references to the remaining items stay valid.
        It it;
        V& operator*() const { return **it; }
        Iter& operator++() { ++it; return *this; }
        bool operator!=(const Iter& o) const { return it != o.it; }
    };
    auto begin() { return Iter<typename std::vector<std::unique_ptr<T>>::iterator, T>{items_.begin()}; }
    auto end() { return Iter<typename std::vector<std::unique_ptr<T>>::iterator, T>{items_.end()}; }
    auto begin() const { return Iter<typename std::vector<std::unique_ptr<T>>::const_iterator, const T>{items_.begin()}; }
    auto end() const { return Iter<typename std::vector<std::unique_ptr<T>>::const_iterator, const T>{items_.end()}; }

private:
    size_t Check(int i) const {
        // Negatives must be refused before the cast, which would turn -1 into a huge index.
        if (i < 0 || i >= Count()) throw EListError("Índice da lista fora dos limites (" + std::to_string(i) + ")");
        return static_cast<size_t>(i);
    }
    std::vector<std::unique_ptr<T>> items_;
};

} // namespace core
