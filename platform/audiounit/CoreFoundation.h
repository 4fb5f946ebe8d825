#pragma once

#include <cstddef>
#include <cstdint>

/**
    The few Core Foundation values the audio-unit stand-in and the host adapter exchange: byte data,
    UTF-8 strings, numbers, arrays and dictionaries with string keys.

    A stand-in of our own: values are reference counted; each Create function hands out one reference
    that the caller gives back with CFRelease. Containers retain what they hold, except an array made
    without callbacks, which holds plain pointers (a unit's preset list points at records it keeps).
    Counting is atomic; a container itself must not be changed from two threads at once.
*/
struct CFObject;
using CFTypeRef = const CFObject*;
using CFDataRef = const CFObject*;
using CFStringRef = const CFObject*;
using CFNumberRef = const CFObject*;
using CFArrayRef = const CFObject*;
using CFMutableArrayRef = CFObject*;
using CFDictionaryRef = const CFObject*;
using CFMutableDictionaryRef = CFObject*;
using CFPropertyListRef = const CFObject*;
using CFIndex = std::ptrdiff_t;

enum class CFTypeID
{
    data,
    string,
    number,
    array,
    dictionary
};

CFTypeRef CFRetain (CFTypeRef value);
void CFRelease (CFTypeRef value);
CFTypeID CFGetTypeID (CFTypeRef value);

CFDataRef CFDataCreate (const std::uint8_t* bytes, CFIndex length);
const std::uint8_t* CFDataGetBytePtr (CFDataRef data);
CFIndex CFDataGetLength (CFDataRef data);

CFStringRef CFStringCreateWithUTF8 (const char* text);
/** The string's UTF-8 text; valid while the string lives. */
const char* CFStringGetUTF8 (CFStringRef string);

CFNumberRef CFNumberCreate (std::int64_t value);
std::int64_t CFNumberGetValue (CFNumberRef number);

/** An empty array; with retainValues false it holds plain pointers and CFRelease leaves them alone. */
CFMutableArrayRef CFArrayCreateMutable (bool retainValues);
void CFArrayAppendValue (CFMutableArrayRef array, const void* value);
CFIndex CFArrayGetCount (CFArrayRef array);
const void* CFArrayGetValueAtIndex (CFArrayRef array, CFIndex index);

CFMutableDictionaryRef CFDictionaryCreateMutable();
/** Stores value under key (both retained), replacing what was there. */
void CFDictionarySetValue (CFMutableDictionaryRef dictionary, CFStringRef key, CFTypeRef value);
/** The value under the key with the same text, or nullptr. */
CFTypeRef CFDictionaryGetValue (CFDictionaryRef dictionary, const char* key);
CFIndex CFDictionaryGetCount (CFDictionaryRef dictionary);
