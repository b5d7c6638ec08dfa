// The star viewer's own operations: the catalogue loader and its line
// readers, the mode switches and the point plotter.
#pragma once

#include <cstdint>

#include "program/3D.h"
#include "io/file_reader.h"

// Copies the rest of the line (up to its line end, a CR or an LF, which stays
// in the input; at most poc bytes) into s and appends LF and a zero byte; s
// must hold poc + 2 bytes.
void readln(pc::FileReader& vstup, unsigned char* s, int poc);

// Skips the rest of the line, through its CR or LF (of a CR LF pair the LF
// is then white space before the next line).
void readln(pc::FileReader& vstup);

// Loads the catalogue soubor into co: every krok-th record after the first
// krok, at most pocet of them, coordinates times 1000. Returns the number of
// records in the catalogue (at most 32767), or 0 when nothing was loaded.
int16_t nacti(bod* co, const unsigned char* soubor, int16_t pocet, int16_t krok);

void init_vga();
void close_vga();

// The plotter's pixel rule: where a projected point lands (its offset in the
// frame), or false when it is not drawn; and the colour of its depth.
bool misto(const obod& o, int& offset);
unsigned char barva(float z);

// Plots O[0] .. O[poc-1] in the colours of their depths.
void kresli(const obod* O, int poc);

// Plots O[0] .. O[poc-1] in colour b (its low 8 bits); b = 0 erases.
void kresli(const obod* O, int b, int poc);
