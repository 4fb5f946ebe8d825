/*
 * Implements reference-counted objects (data, strings, numbers, arrays and dictionaries) behind
 * the Core Foundation-style functions. Each create call returns an object holding one reference
 * for the caller; CFRetain and CFRelease count atomically, and the last release deletes through
 * the virtual destructor. Arrays retain their values only when asked to, while dictionaries always
 * retain keys and values. Accessors check the object's type with assert alone.
 */
#include "CoreFoundation.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <map>
#include <string>
#include <vector>

struct CFObject
{
    explicit CFObject (CFTypeID t) : type (t) {}

    virtual ~CFObject() = default;

    const CFTypeID type;
    // Starts at 1 for the creator; mutable lets retain and release count through pointers to const
    // objects.
    mutable std::atomic<long> references { 1 };
};

namespace
{
struct DataObject final : CFObject
{
    DataObject (const std::uint8_t* bytes, CFIndex length) : CFObject (CFTypeID::data), data (bytes, bytes + length) {}

    std::vector<std::uint8_t> data;
};

struct StringObject final : CFObject
{
    // A null text gives an empty string.
    explicit StringObject (const char* t) : CFObject (CFTypeID::string), text (t != nullptr ? t : "") {}

    std::string text;
};

struct NumberObject final : CFObject
{
    explicit NumberObject (std::int64_t v) : CFObject (CFTypeID::number), value (v) {}

    std::int64_t value;
};

struct ArrayObject final : CFObject
{
    // An array that does not retain holds plain pointers that are never released, such as AUPreset
    // pointers, which must not go in an array that retains.
    explicit ArrayObject (bool retain) : CFObject (CFTypeID::array), retainsValues (retain) {}

    ~ArrayObject() override
    {
        if (retainsValues)
            for (auto* v : values)
                CFRelease (static_cast<CFTypeRef> (v));
    }

    const bool retainsValues;
    std::vector<const void*> values;
};

struct DictionaryObject final : CFObject
{
    DictionaryObject() : CFObject (CFTypeID::dictionary) {}

    ~DictionaryObject() override
    {
        for (auto& [key, value] : values)
        {
            CFRelease (value.first);
            CFRelease (value.second);
        }
    }

    // Keyed by the key's UTF-8 text, so two string objects with equal text share one slot; the key
    // object is kept so that it can be released.
    std::map<std::string, std::pair<CFStringRef, CFTypeRef>> values;
};

template <typename Object>
const Object& as (CFTypeRef value, CFTypeID type)
{
    // Checked only in builds with assertions; otherwise a wrong type is undefined.
    assert (value != nullptr && value->type == type);
    return static_cast<const Object&> (*value);
}

template <typename Object>
Object& asMutable (CFObject* value, CFTypeID type)
{
    assert (value != nullptr && value->type == type);
    return static_cast<Object&> (*value);
}
} // namespace

CFTypeRef CFRetain (CFTypeRef value)
{
    if (value != nullptr)
        value->references.fetch_add (1, std::memory_order_relaxed);

    return value;
}

void CFRelease (CFTypeRef value)
{
    // fetch_sub returns the old count, so 1 means this was the last reference; acq_rel makes the
    // other owners' writes visible before the delete.
    if (value != nullptr && value->references.fetch_sub (1, std::memory_order_acq_rel) == 1)
        delete value;
}

CFTypeID CFGetTypeID (CFTypeRef value)
{
    // value must not be null.
    return value->type;
}

CFDataRef CFDataCreate (const std::uint8_t* bytes, CFIndex length)
{
    return new DataObject (bytes, length);
}

const std::uint8_t* CFDataGetBytePtr (CFDataRef data)
{
    return as<DataObject> (data, CFTypeID::data).data.data();
}

CFIndex CFDataGetLength (CFDataRef data)
{
    return (CFIndex) as<DataObject> (data, CFTypeID::data).data.size();
}

CFStringRef CFStringCreateWithUTF8 (const char* text)
{
    return new StringObject (text);
}

const char* CFStringGetUTF8 (CFStringRef string)
{
    return as<StringObject> (string, CFTypeID::string).text.c_str();
}

CFNumberRef CFNumberCreate (std::int64_t value)
{
    return new NumberObject (value);
}

std::int64_t CFNumberGetValue (CFNumberRef number)
{
    return as<NumberObject> (number, CFTypeID::number).value;
}

CFMutableArrayRef CFArrayCreateMutable (bool retainValues)
{
    return new ArrayObject (retainValues);
}

void CFArrayAppendValue (CFMutableArrayRef array, const void* value)
{
    auto& a = asMutable<ArrayObject> (array, CFTypeID::array);

    if (a.retainsValues)
        CFRetain (static_cast<CFTypeRef> (value));

    a.values.push_back (value);
}

CFIndex CFArrayGetCount (CFArrayRef array)
{
    return (CFIndex) as<ArrayObject> (array, CFTypeID::array).values.size();
}

const void* CFArrayGetValueAtIndex (CFArrayRef array, CFIndex index)
{
    // at throws std::out_of_range for an index outside the array.
    return as<ArrayObject> (array, CFTypeID::array).values.at ((size_t) index);
}

CFMutableDictionaryRef CFDictionaryCreateMutable()
{
    return new DictionaryObject();
}

void CFDictionarySetValue (CFMutableDictionaryRef dictionary, CFStringRef key, CFTypeRef value)
{
    auto& d = asMutable<DictionaryObject> (dictionary, CFTypeID::dictionary);
    // A new key gets an empty slot, and releasing its nulls does nothing; retaining before
    // releasing keeps a value alive when the same value is set again.
    auto& slot = d.values[CFStringGetUTF8 (key)];
    CFRetain (key);
    CFRetain (value);
    CFRelease (slot.first);
    CFRelease (slot.second);
    slot = { key, value };
}

// The value is not retained for the caller and stays valid only while the dictionary holds it.
CFTypeRef CFDictionaryGetValue (CFDictionaryRef dictionary, const char* key)
{
    const auto& d = as<DictionaryObject> (dictionary, CFTypeID::dictionary);
    const auto found = d.values.find (key);
    return found != d.values.end() ? found->second.second : nullptr;
}

CFIndex CFDictionaryGetCount (CFDictionaryRef dictionary)
{
    return (CFIndex) as<DictionaryObject> (dictionary, CFTypeID::dictionary).values.size();
}
