#pragma once

#include <atomic>

/**
    One step of one track of a pattern: empty, normal or accented.

    The value is an atomic: the render thread reads and taps steps of the pattern that plays while the
    editor and the pattern files change them, and each read sees a whole value.

    Patterns are written as one character per step: '.' empty, 'o' normal, 'O' accented.
*/
class KarvelonStep final
{
public:
    static constexpr int emptyValue = 0;
    static constexpr int normalValue = 1;
    static constexpr int accentedValue = 2;

    static constexpr char emptyChar = '.';
    static constexpr char normalChar = 'o';
    static constexpr char accentedChar = 'O';

    /** A new step is empty. */
    KarvelonStep() = default;

    KarvelonStep (const KarvelonStep& other) noexcept : value (other.getValue()) {}

    KarvelonStep& operator= (const KarvelonStep& other) noexcept
    {
        value.store (other.getValue(), std::memory_order_relaxed);
        return *this;
    }

    void clear() noexcept { value.store (emptyValue, std::memory_order_relaxed); }

    bool isEmpty() const noexcept { return getValue() == emptyValue; }

    bool isNotEmpty() const noexcept { return getValue() != emptyValue; }

    bool isAccented() const noexcept { return getValue() == accentedValue; }

    /** 0 empty, 1 normal, 2 accented. */
    int getValue() const noexcept { return value.load (std::memory_order_relaxed); }

    /** Stores 0, 1 or 2; any other value is ignored. */
    void setValue (int newValue) noexcept;

    /** 'o' for normal, 'O' for accented, '.' otherwise. */
    char getAsChar() const noexcept { return valueToChar (getValue()); }

    /** 'O' stores accented, 'o' normal, any other character empty. */
    void setAsChar (char c) noexcept { value.store (charToValue (c), std::memory_order_relaxed); }

    /** The next value of a click: empty, normal, accented, empty. */
    static int toggleStep (int value) noexcept;

    /** 'O' gives 2, 'o' gives 1, anything else 0. */
    static int charToValue (char c) noexcept;

    /** 1 gives 'o', 2 gives 'O', anything else '.'. */
    static char valueToChar (int value) noexcept;

    /** True for the values a step can hold: 0, 1 and 2. */
    static bool isValidValue (int value) noexcept { return value >= emptyValue && value <= accentedValue; }

private:
    std::atomic<int> value { emptyValue };
};
