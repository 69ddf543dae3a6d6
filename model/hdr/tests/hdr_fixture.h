// Test fixture of generated text: the page-formatting fixture with a fixed
// clock, named tags, entity evaluation switchable, and helpers that expand
// templates and build attribute records.
#pragma once

#include <string>

#include "drv_fixture.h"
#include "hdr/hdr.h"

class HdrTest : public DrvTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A tag with the base settings and a name.
    NEARPTR named_tag(const char *name);
    // Expands with a room of 512.
    Bytes expand(const char *tmpl, NEARPTR page = 0, NEARPTR caption = 0, int brackets = 1);
    // The formatted number as bytes.
    Bytes number(int style, int32_t n);
    // A caption record whose label definition holds the number and flags.
    NEARPTR caption_record(uint16_t number, uint16_t flags);
    // The bytes of a paragraph block (its 25 included).
    Bytes block_bytes(MEMHANDLE b);

    static int entity_on;
    static int year, month, day, hour, minute;
};

Bytes B(const std::string &s);
// An attribute record with the style word, font, size and colour given
// (the rest as txt_neutral_attr).
Bytes attr(uint16_t style, uint8_t font = 255, uint8_t size = 255, uint8_t colour = 255);
Bytes operator+(Bytes a, const Bytes &b);
std::string show(const Bytes &b); // printable, codes as <n>
