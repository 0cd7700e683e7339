// MrzCore's classifier: normalised correlation of a glyph with the templates
// a field allows; the 20 best templates vote for their classes.
#pragma once

#include <span>

#include "match/TemplateFile.h"

enum class FieldSet { All, Letters, Digits, Sex };

// The class (0 '<', 1..10 digits, 11..36 letters) or -1 when the glyph has
// no ink or the winner lies outside the set's alphabet.
int ClassifyCoreGlyph(const TemplateSet& templates, const GlyphImage& glyph, FieldSet set);

// The set that reads result position nPosition (0..87).
FieldSet FieldSetAt(int nPosition);

// Characters 0..87 of the result from the 88 glyphs, with the fields' rules.
void ClassifyCoreGlyphs(const TemplateSet& templates, std::span<const GlyphImage> glyphs, std::span<char> result);
