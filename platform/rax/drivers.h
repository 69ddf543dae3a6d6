// The driver table of the database-access library and its built-in drivers.
#pragma once

#include "rax/driver.h"

#include <string>

struct RaxDriver {
    std::string name;    // description for the file dialog ("xBase (*.DBF)|*.dbf")
    std::string pattern; // extension pattern, lower case ("*.dbf")
    int16_t type = 0;
    bool charset = false; // the character set of its tables can be chosen
    bool dialog = false;  // offered in the file dialog
    void *module = nullptr;
    DB_EXIT_FN exit = nullptr;
    DB_LOADSTRING_FN loadstring = nullptr;
    DB_TBLOPEN_FN tblopen = nullptr;
    DB_TABLE_FN tblclose = nullptr;
    DB_TBLNRECS_FN tblnrecs = nullptr;
    DB_TBLCREATE_FN tblcreate = nullptr;
    DB_RECBUFOPEN_FN recbufopen = nullptr;
    DB_BUFFER_FN recbufclose = nullptr;
    DB_BUFFER_FN recbufempty = nullptr;
    DB_RECBUFCOPY_FN recbufcopy = nullptr;
    DB_TABLEBUF_FN recget = nullptr;
    DB_TABLEBUF_FN recinsert = nullptr;
    DB_TABLE_FN recfirst = nullptr;
    DB_TABLE_FN reclast = nullptr;
    DB_TABLE_FN recnext = nullptr;
    DB_TABLE_FN recprev = nullptr;
    DB_RECGOTO_FN recgoto = nullptr;
    DB_RECNFLDS_FN recnflds = nullptr;
    DB_RECNUM_FN recnum = nullptr;
    DB_FLDGETNAME_FN fldgetname = nullptr;
    DB_FLDGETWORD_FN fldgetlength = nullptr;
    DB_FLDGETWORD_FN fldgettype = nullptr;
    DB_FLDGETHANDLE_FN fldgethandle = nullptr;
    DB_FLDBLANK_FN fldblank = nullptr;
    DB_FLDGET_FN fldget = nullptr;
    DB_FLDPUT_FN fldput = nullptr;
    DB_FLDGETBYTE_FN fldgetbyte = nullptr;
    DB_FLDFIND_FN fldfind = nullptr;
};

// Fill a driver record with the built-in drivers' entries.
void rax_temp_driver(RaxDriver *d);
void rax_dict_driver(RaxDriver *d);
// The host path of a table name (DOS paths through the drive map).
std::string rax_host_path(const char *name);
