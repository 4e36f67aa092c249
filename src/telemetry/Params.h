/*
 * Collects the parameters of one event in separate ordered bags for strings, ints and doubles,
 * plus one free-form string. The setters return the same object, so calls chain. Entries can be
 * read by position, so the order in which keys were first set decides which come first.
 */
#pragma once
// A bag of event parameters built by the caller: Params::New().Set("item", "rope_3").Set("count", 2).
// Entries keep the order in which their keys were first set.

#include <string>
#include <utility>
#include <vector>

template <typename V>
class OrderedBag {
  public:
    void Set(const std::string& key, V value) {
        // A repeated key takes the new value in its old place: setting a, b, then a again leaves
        // the order a, b.
        for (auto& [k, v] : mEntries)
            if (k == key) {
                v = std::move(value);
                return;
            }
        mEntries.emplace_back(key, std::move(value));
    }
    const std::vector<std::pair<std::string, V>>& Entries() const { return mEntries; }
    size_t size() const { return mEntries.size(); }

  private:
    std::vector<std::pair<std::string, V>> mEntries;
};

class Params {
  public:
    static Params New() { return {}; }
    Params& Set(const std::string& key, const std::string& value) {
        stringVals.Set(key, value);
        return *this;
    }
    Params& Set(const std::string& key, const char* value) { return Set(key, std::string(value)); }
    Params& Set(const std::string& key, int value) {
        intVals.Set(key, value);
        return *this;
    }
    // An int64_t fits the int and double overloads equally well, so it needs a cast to compile.
    Params& Set(const std::string& key, double value) {
        doubleVals.Set(key, value);
        return *this;
    }
    Params& CustomString(std::string data) {
        customData = std::move(data);
        return *this;
    }

    OrderedBag<std::string> stringVals;
    OrderedBag<int> intVals;
    OrderedBag<double> doubleVals;
    std::string customData;
};
