// Job settings read from the host's media configuration at the start of every
// job: paper source, the paper name of the printer's job language, copies and
// the media option flag.
#include <cstring>

#include "edition.h"
#include "job_queries.h"
#include "raster.h"

namespace {

struct RowChange {
    char edition;
    int row;
    const WCHAR* name;
    const char* pjl;  // null: the row's PJL name stays
};

const RowChange kChanges[] = {
    {'f', 23, u"ANSI_Lettre", nullptr},
    {'i', 23, u"ANSI_Lettera", nullptr},
    {'i', 49, u"Foto_US", nullptr},
    {'s', 20, u"ANSI_Carta", "LETTER"},
    {'s', 23, u"ANSI_C", "ANSI_C"},
    {'s', 44, u"P\u00f3ster_300x900", nullptr},
    {'s', 45, u"P\u00f3ster_20", nullptr},
    {'s', 46, u"P\u00f3ster_30", nullptr},
    {'s', 47, u"P\u00f3ster_42", nullptr},
    {'s', 48, u"P\u00f3ster_44", nullptr},
    {'s', 49, u"Foto_US", nullptr},
    {'k', 44, u"\ud3ec\uc2a4\ud130_300x900", nullptr},
    {'k', 45, u"\ud3ec\uc2a4\ud130_20", nullptr},
    {'k', 46, u"\ud3ec\uc2a4\ud130_30", nullptr},
    {'k', 47, u"\ud3ec\uc2a4\ud130_42", nullptr},
    {'k', 48, u"\ud3ec\uc2a4\ud130_44", nullptr},
    {'k', 49, u"US_\ud3ec\ud1a0", nullptr},
    {'c', 44, u"\u6d77\u62a5_300x900", nullptr},
    {'c', 45, u"\u6d77\u62a5_20", nullptr},
    {'c', 46, u"\u6d77\u62a5_30", nullptr},
    {'c', 47, u"\u6d77\u62a5_42", nullptr},
    {'c', 48, u"\u6d77\u62a5_44", nullptr},
    {'c', 49, u"\u7f8e\u56fd\u7167\u7247\u7eb8", nullptr},
};

bool begins_with(const WCHAR* text, const WCHAR* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (*text != *prefix) return false;
    return true;
}

ZT_Smart_Pointer<ZT_Media_Configuration> media_configuration(ZT_Plotter_Definition* definition) {
    ZT_Smart_Pointer<ZT_Plotter_Configuration> config = definition ? definition->get_plotter_configuration() : nullptr;
    return config ? config->get_media_configuration() : nullptr;
}

}  // namespace

const PjlPaperRow* PjlPaperTable(char edition) {
    static PjlPaperRow tables[7][PJL_PAPER_ROWS];
    static bool made[7] = {};
    static const char kLetters[] = "egisfkc";
    const char* at = std::strchr(kLetters, edition);
    const int t = (edition && at) ? int(at - kLetters) : 0;
    if (!made[t]) {
        std::memcpy(tables[t], kPjlEnglishPapers, sizeof kPjlEnglishPapers);
        for (const RowChange& c : kChanges) {
            if (c.edition != kLetters[t]) continue;
            tables[t][c.row].media_size = c.name;
            if (c.pjl) tables[t][c.row].pjl_name = c.pjl;
        }
        made[t] = true;
    }
    return tables[t];
}

void FindPjlPaperName(const PjlPaperRow* table, const WCHAR* size_name, char (&paper_name)[128]) {
    paper_name[0] = '\0';
    if (!size_name) size_name = u"";
    for (int i = 0; i < PJL_PAPER_ROWS; ++i) {
        if (begins_with(size_name, table[i].media_size)) {
            std::strncpy(paper_name, table[i].pjl_name, sizeof paper_name - 1);
            paper_name[sizeof paper_name - 1] = '\0';
            break;
        }
    }
    if (paper_name[0]) return;
    const WCHAR* name = begins_with(size_name, u"User-") ? u"UserDefined" : size_name;
    if (begins_with(name, u"UserDefined")) std::strcpy(paper_name, "CUSTOM");
}

void RASTER_Driver::read_media_source() {
    m_media_source = 0;
    ZT_Smart_Pointer<ZT_Media_Configuration> media = media_configuration(m_plotter_definition);
    if (!media) return;
    static const WCHAR* const kSources[] = {u"P0", u"P1", u"P2", u"P3"};
    for (int i = 0; i < 4; ++i)
        if (media->get_source_name() == kSources[i]) m_media_source = i;
}

void RASTER_Driver::read_paper_name() {
    ZT_Smart_Pointer<ZT_Media_Configuration> media = media_configuration(m_plotter_definition);
    FindPjlPaperName(PjlPaperTable(zr_edition.letter), media ? media->get_size_name().c_str() : u"", m_paper_name);
}

void RASTER_Driver::read_number_of_copies() {
    ZT_Smart_Pointer<ZT_Media_Configuration> media = media_configuration(m_plotter_definition);
    if (media) m_copies = media->get_copies();
}

void RASTER_Driver::read_media_extent() {
    ZT_Smart_Pointer<ZT_Media_Configuration> media = media_configuration(m_plotter_definition);
    if (!media) return;
    (void)media->get_printable_area();
    if (media->get_option()) (void)media->get_option()->get_value();
}

void RASTER_Driver::read_media_flag() {
    m_media_flag = 1;
    ZT_Smart_Pointer<ZT_Media_Configuration> media = media_configuration(m_plotter_definition);
    if (media && media->get_option() && media->get_option()->get_value() == 0) m_media_flag = 0;
}
