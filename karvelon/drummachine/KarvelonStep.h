#pragma once

/**
    One step of one track of a pattern: empty, normal or accented.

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

    void clear() noexcept { value = emptyValue; }

    bool isEmpty() const noexcept { return value == emptyValue; }

    bool isNotEmpty() const noexcept { return value != emptyValue; }

    bool isAccented() const noexcept { return value == accentedValue; }

    /** 0 empty, 1 normal, 2 accented. */
    int getValue() const noexcept { return value; }

    /** Stores 0, 1 or 2; any other value is ignored. */
    void setValue (int newValue) noexcept;

    /** 'o' for normal, 'O' for accented, '.' otherwise. */
    char getAsChar() const noexcept { return valueToChar (value); }

    /** 'O' stores accented, 'o' normal, any other character empty. */
    void setAsChar (char c) noexcept { value = charToValue (c); }

    /** The next value of a click: empty, normal, accented, empty. */
    static int toggleStep (int value) noexcept;

    /** 'O' gives 2, 'o' gives 1, anything else 0. */
    static int charToValue (char c) noexcept;

    /** 1 gives 'o', 2 gives 'O', anything else '.'. */
    static char valueToChar (int value) noexcept;

    /** True for the values a step can hold: 0, 1 and 2. */
    static bool isValidValue (int value) noexcept { return value >= emptyValue && value <= accentedValue; }

private:
    int value = emptyValue;
};
