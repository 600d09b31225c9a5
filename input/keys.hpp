// Every key the program acts on, in one table: the nine note keys with
// their note index and beep tone, the effect keys with what each does to
// the sample voice, and Esc. The keyboard handler, both voices, the library
// maker and the load report all read the keys here.
#pragma once

// The note keys in note-index order: note i plays the library's sample i,
// or on the beep voice a tone of beepHz.
struct NoteKey {
    char key;
    unsigned beepHz;
};
inline constexpr NoteKey NOTE_KEYS[] = {{'a', 500},  {'s', 1000}, {'d', 1500}, {'f', 2000}, {'g', 2500},
                                        {'h', 3000}, {'j', 3500}, {'k', 4000}, {'l', 4500}};
inline constexpr int NOTE_COUNT = sizeof NOTE_KEYS / sizeof NOTE_KEYS[0];

// What an effect key does to the sample voice's source and Doppler values.
enum class Effect {
    NONE,
    SOURCE_Z_UP,    // the source 0.5 further along z
    SOURCE_Z_DOWN,  // the source 0.5 back along z
    DOPPLER_UP,     // Doppler factor and velocity up by 0.1
    DOPPLER_DOWN,   // Doppler factor and velocity down by 0.1
    RESET,          // source to the axis at RESET_SOURCE_Z, Doppler values to their start
};
struct EffectKey {
    char key;
    Effect effect;
};
inline constexpr EffectKey EFFECT_KEYS[] = {{'>', Effect::SOURCE_Z_UP},
                                            {'<', Effect::SOURCE_Z_DOWN},
                                            {'[', Effect::DOPPLER_UP},
                                            {']', Effect::DOPPLER_DOWN},
                                            {'@', Effect::RESET}};

inline constexpr unsigned char KEY_ESC = 27;  // ends the program at once

// The note index of a key, 0 to 8, or -1 for any other key.
constexpr int noteIndex(char key) {
    for (int i = 0; i < NOTE_COUNT; ++i)
        if (NOTE_KEYS[i].key == key) return i;
    return -1;
}

// The key of a note index, or NUL for any other index.
constexpr char noteKey(int index) { return index >= 0 && index < NOTE_COUNT ? NOTE_KEYS[index].key : '\0'; }

constexpr Effect effectOf(char key) {
    for (const EffectKey& e : EFFECT_KEYS)
        if (e.key == key) return e.effect;
    return Effect::NONE;
}
