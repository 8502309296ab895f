/*
 * Keyword lists that ClassifyTrackName passes to HasKeyword, each tested against a normalised
 * track name. Entries use only lower-case ASCII letters, digits and single spaces, the only
 * characters NormalizeTrackName produces. An entry with a capital, an accent or punctuation could
 * never match. Multi-word entries match across word breaks, so "hi hat" finds "Hi-Hat" and "HiHat"
 * finds "hihat". Words elided with an apostrophe are written with a space, as in "voix d
 * accompagnement".
 */
#pragma once

#include <array>
#include <string_view>

// Words that name a source class in track names, in English, Italian, French, Spanish,
// Portuguese and German: lower case, ASCII (accents folded), words separated by one space.
namespace TrackNameKeywords
{
using namespace std::string_view_literals;

// Cymbal words also decide whether a pedal word counts as a kick and whether general drum words
// count. Because "hat" is listed alone, any name with "hat" as a whole word is a cymbal.
inline constexpr auto kCymbal = std::to_array({
  "cymbal"sv, "cymbals"sv, "cym"sv, "cyms"sv, "cymb"sv, "cymbale"sv, "cymbales"sv, "hi hat"sv,
  "hi hats"sv, "hihat"sv, "hihats"sv, "high hat"sv, "high hats"sv, "hat"sv, "hats"sv, "hh"sv,
  "chh"sv, "ohh"sv, "charlie"sv, "charley"sv, "charleston"sv, "charlestone"sv, "overhead"sv,
  "overheads"sv, "over head"sv, "over heads"sv, "oh"sv, "ohl"sv, "ohr"sv, "ohleft"sv,
  "ohright"sv, "panoramico"sv, "panoramici"sv, "panoramica"sv, "panoramiche"sv, "pans"sv,
  "piatto"sv, "piatti"sv, "crash"sv, "ride"sv, "splash"sv, "china"sv, "platillo"sv,
  "platillos"sv, "prato"sv, "pratos"sv, "becken"sv});

// Kick words. The English word "kick" is not here: ClassifyTrackName finds it as a substring.
inline constexpr auto kKick = std::to_array({
  "bass drum"sv, "bassdrum"sv, "basstrommel"sv, "gran cassa"sv, "grancassa"sv, "cassa"sv,
  "casse"sv, "bombo"sv, "bombos"sv, "bumbo"sv, "grosse trommel"sv});

// Pedal words mark a kick only when no cymbal word is present.
inline constexpr auto kPedal = std::to_array({"pedal"sv, "pedale"sv, "pedals"sv, "pedales"sv});

// Snare words. "snare" and the lone French "caisse" are tested separately in ClassifyTrackName.
inline constexpr auto kSnare = std::to_array({
  "rullante"sv, "rullanti"sv, "caisse claire"sv, "caisses claires"sv, "caja"sv, "cajas"sv,
  "redoblante"sv, "redoblantes"sv, "tarola"sv, "caixa"sv, "kleine trommel"sv,
  "schnarrtrommel"sv, "wirbeltrommel"sv});

// Clap words, matched on their own with no exclusions.
inline constexpr auto kClap = std::to_array({"clap"sv, "claps"sv, "hand clap"sv, "hand claps"sv});

// The kick words that also contain a bass word; any match clears the bass flag.
inline constexpr auto kBassDrum = std::to_array({"bass drum"sv, "bassdrum"sv, "basstrommel"sv});

// Includes "bassgitarre" and "bassguitar", so those names set bass, and kBassGuitar then
// suppresses guitar.
inline constexpr auto kBass = std::to_array({
  "bass"sv, "subbass"sv, "sub bass"sv, "basso"sv, "basse"sv, "basses"sv, "bajo"sv, "bajos"sv,
  "baixo"sv, "bassgitarre"sv, "bassguitar"sv});

// Consulted only when a bass word is also present; a match then clears guitar. "guitare basse"
// sets bass through "basse".
inline constexpr auto kBassGuitar = std::to_array({
  "bass guitar"sv, "bassguitar"sv, "bassgitarre"sv, "bass gitarre"sv, "basso chitarra"sv,
  "bajo guitarra"sv, "baixo guitarra"sv, "guitare basse"sv, "guitares basses"sv});

// Guitar words. The English "guitar" is found as a substring elsewhere, which also covers
// "guitars".
inline constexpr auto kGuitar = std::to_array({
  "gtr"sv, "chitarra"sv, "chitarre"sv, "guitare"sv, "guitares"sv, "guitarra"sv, "guitarras"sv,
  "gitarre"sv, "gitarren"sv, "gitar"sv, "akustikgitarre"sv, "akustische gitarre"sv});

// Synth words; a bass word clears them.
inline constexpr auto kSynth = std::to_array({
  "synth"sv, "synths"sv, "synthesizer"sv, "synthesiser"sv, "synthetiseur"sv, "synthetiseurs"sv,
  "sintetizzatore"sv, "sintetizzatori"sv, "sintetizador"sv, "sintetizadores"sv, "sinte"sv});

// Keyboard words, including pianos and organs; a synth match clears them. Umlauts fold to plain
// vowels, so "Flügel" becomes "flugel".
inline constexpr auto kKeyboard = std::to_array({
  "keyboard"sv, "keyboards"sv, "keys"sv, "key"sv, "tastiera"sv, "tastiere"sv, "clavier"sv,
  "claviers"sv, "teclado"sv, "teclados"sv, "teclas"sv, "klavier"sv, "klaviere"sv,
  "klaviatur"sv, "tasten"sv, "piano"sv, "pianos"sv, "pianoforte"sv, "pianoforti"sv,
  "epiano"sv, "rhodes"sv, "organ"sv, "organo"sv, "orgue"sv, "orgel"sv, "flugel"sv,
  "fluegel"sv});

// Vocal words. A vocal with no backing match becomes the lead vocal.
inline constexpr auto kVocal = std::to_array({
  "vocal"sv, "vocals"sv, "vox"sv, "voice"sv, "voices"sv, "voce"sv, "voci"sv, "voix"sv,
  "chant"sv, "canto"sv, "chanteur"sv, "chanteuse"sv, "cantante"sv, "voz"sv, "voces"sv,
  "gesang"sv, "stimme"sv, "stimmen"sv, "sanger"sv, "sangerin"sv, "singer"sv, "hauptstimme"sv,
  "hauptstimmen"sv, "solostimme"sv, "solostimmen"sv, "solovocal"sv, "solovocals"sv,
  "solovoice"sv, "solovoices"sv, "solovoix"sv, "solovox"sv, "solocanto"sv});

// Backing-vocal words, each enough on its own, with no vocal word needed.
inline constexpr auto kBackingVocal = std::to_array({
  "bgv"sv, "bvox"sv, "bv"sv, "backing vocal"sv, "backing vocals"sv, "background vocal"sv,
  "background vocals"sv, "backing vox"sv, "back vox"sv, "back vocal"sv, "bkg vox"sv,
  "bkg vocal"sv, "bkg vocals"sv, "choir"sv, "choirs"sv, "choeur"sv, "choeurs"sv, "choriste"sv,
  "choristes"sv, "corista"sv, "coristi"sv, "coristas"sv, "cori"sv, "coro"sv, "coros"sv,
  "voce di accompagnamento"sv, "voci di accompagnamento"sv, "voce secondaria"sv,
  "voci secondarie"sv, "seconda voce"sv, "controvoce"sv, "controvoci"sv,
  "voix d accompagnement"sv, "voix de soutien"sv, "voix secondaire"sv, "voix secondaires"sv,
  "chor"sv, "chore"sv, "begleitgesang"sv, "begleit gesang"sv, "hintergrundgesang"sv,
  "hintergrund gesang"sv, "hintergrundstimme"sv, "hintergrundstimmen"sv, "zweite stimme"sv,
  "voz de acompanamiento"sv, "voces de acompanamiento"sv, "voz de apoyo"sv, "voces de apoyo"sv,
  "segunda voz"sv});

// Qualifiers that make a vocal a backing vocal only when a kVocal word is present too.
inline constexpr auto kBackingQualifier = std::to_array({
  "backing"sv, "background"sv, "back"sv, "bkg"sv, "harmony"sv, "harmonies"sv, "harmonie"sv,
  "armonias"sv, "double"sv, "doubles"sv, "accompagnamento"sv, "accompagnement"sv,
  "acompanamiento"sv, "hintergrund"sv, "begleitung"sv});

// General drum words, used only when no kick, snare or cymbal word is present.
inline constexpr auto kDrums = std::to_array({
  "drums"sv, "drum"sv, "drumkit"sv, "drum kit"sv, "drum set"sv, "drumset"sv, "batteria"sv,
  "batterie"sv, "bateria"sv, "baterias"sv, "schlagzeug"sv, "schlagzeuge"sv});
}  // namespace TrackNameKeywords
