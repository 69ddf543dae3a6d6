// The formatter libraries "DBF1*.FMT" of the merge program, one per base
// type, built from one source. A field's format is a format record whose
// item 0 is the formatter's short name; the other items, per formatter:
//
//   DBF1TEXT "TEXT"  1 case: "U" upper, "L" lower, "T" first letters upper,
//                      empty as stored; 2 "N" keeps trailing blanks.
//   DBF1NUM  "NUM"   1 decimals (empty: as stored, at most 15); 2 "Y" groups
//   DBF1CURR "CURR"    thousands with the separator; 3 sign: "-" leading
//                      minus, "(" parentheses, "T" trailing minus; currency
//                      only: 4 symbol, 5 "B" symbol before, "A" after. The
//                      decimal and thousands separators, the currency symbol
//                      and its place come from section [intl] of WIN.INI
//                      (sDecimal, sThousand, sCurrency, iCurrency).
//   DBF1DATE "DATE"  1 order "MDY", "DMY" or "YMD" ([intl] iDate);
//                      2 separator ([intl] sDate); 3 month "N" number, "S"
//                      short name, "L" full name (names are joined by
//                      blanks, "MDY" puts a comma after the day); 4 year
//                      digits "2" or "4"; 5 "Y" day and month with a
//                      leading zero.
//   DBF1LOGI "LOGI"  1 text of true ("Yes"), 2 text of false ("No").
//   DBF1TIME "TIME"  1 "12" or "24" hours ([intl] iTime); 2 separator
//                      ([intl] sTime); 3 "N" leaves out the seconds; 4 and 5
//                      the texts after morning and afternoon hours ([intl]
//                      s1159, s2359).
//
// The default format of a type is key "text", "numeric", "currency", "date",
// "logical" or "time" of section [format] of the INI file handed to FMTINIT
// (an encoded format record, "\x80" written as "|"), else the short name
// alone. Values come in every storage form of their type: texts, 8-, 16-
// and 32-bit integers, 4- and 8-byte floats; dates as "YYYYMMDD" or day
// numbers (1970-01-01 is day 1), times as "HHMMSS" or seconds.
#pragma once

// The kinds (FMT_KIND of the build); currency formats numeric values.
#define FMT_TEXT 1
#define FMT_NUMERIC 2
#define FMT_DATE 3
#define FMT_LOGICAL 4
#define FMT_TIME 5
#define FMT_CURRENCY 6
