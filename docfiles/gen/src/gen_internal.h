// Helpers the generators share inside the module.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// n in number style (arabic, letters, roman, words, symbols) as plain
// characters into out (zero-terminated); records of the format left out.
void gen_number_text(int style, int32_t n, char *out, size_t size);

// Whether the last table of contents or index met a failed write.
int gen_toc_last_failed(void);
int gen_index_last_failed(void);

} // extern "C"
