// What zplot says of a host exception: what went wrong in the user's words,
// by the exception's code, then the exception's own text only where that is
// words (the driver's sentences, a place in the capability file), never a
// code, an operation, an object's or a source file's name.
#include <gtest/gtest.h>
#include <windows.h>
#include <zr_platform.h>

#include <memory>

#include "host_exception.h"

namespace {

TEST(HostException, IsSaidInTheUsersWords) {
    struct Case {
        std::shared_ptr<ZT_Exception> raised;
        const char* context;  // pushed onto it on the way out, or null
        std::string said;
    } cases[] = {
        {std::make_shared<ZT_Error>(nullptr, 104, u"RASTER_Driver::end_picture", u"m_plotter_io", u"raster.cpp 31"),
         nullptr, "the driver could not send the job"},
        {std::make_shared<ZT_Severe_Error>(nullptr, 102, u"RASTER_Driver::begin_picture",
                                           u"The page image could not be created.", u"raster.cpp 31"),
         nullptr, "the device failed: The page image could not be created."},
        {std::make_shared<ZT_Error>(nullptr, 103, u"PM_Object::load",
                                    u"tvpde10_10.DRC: line 356: a name was expected", u"zprop10 pm_object 1"),
         "ZT_RASTER_Plotter_Definition::initMetaCaps",
         "the driver's capability file could not be read: tvpde10_10.DRC: line 356: a name was expected"},
        {std::make_shared<ZT_Error>(nullptr, 103, u"ZT_RASTER_Plotter_Definition::initMetaCaps", u"DRC File",
                                    u"rasterpldef.cpp 24"),
         nullptr, "the driver's capability file could not be read"},
        {std::make_shared<ZT_Error>(nullptr, 101, u"RASTER_Driver::establish_configuration", u".\\raster",
                                    u"raster.cpp 31"),
         nullptr, "the driver could not set up the device for this configuration"},
        {std::make_shared<ZT_Error>(nullptr, 100, u"ZT_Custom_Config_Item::set_data", u"copy", u"zcfg10 parts 1"),
         "ZT_RASTER_Plotter_Configuration::ZT_RASTER_Plotter_Configuration", "a part of the driver could not be made"},
        {std::make_shared<ZT_Error>(nullptr, 100, u"raster_plotter_draw_dci_ism_image",
                                    u"内存不足，无法处理图像。", u"raster.cpp 31"),
         nullptr, "a part of the driver could not be made: 内存不足，无法处理图像。"},
        {std::make_shared<ZT_Warning>(nullptr, 107, u"RASTER_Driver::end_picture", u"", u"raster.cpp 31"), nullptr,
         "an image-processing step failed"},
        {std::make_shared<ZT_Error>(nullptr, 999, u"PM_DRC_Caps_Loader::Load", u"out of memory", u"caps 1"),
         nullptr, "the driver reported an error: out of memory"},
        {std::make_shared<ZT_Severe_Error>(nullptr, 998, u"pCF", u"pMediaCaps", u"caps 1"), nullptr,
         "the driver failed"},
    };
    for (const Case& c : cases) {
        if (c.context) c.raised->add_context(ZR_FromUtf8(c.context).c_str());
        EXPECT_EQ(describe_exception(*c.raised), c.said);
    }
}

// The capability-file loader reports its failure to the error handler: the
// handler keeps the report's words.
TEST(HostException, AReportedExceptionIsKeptInWords) {
    WordingErrorHandler handler;
    EXPECT_EQ(handler.last_words(), "");
    handler.report(ZT_Error(nullptr, 103, u"PM_DRC_Caps_Loader::Load", u"the definition names no driver path",
                            u"caps 1"));
    EXPECT_EQ(handler.last_words(),
              "the driver's capability file could not be read: the definition names no driver path");
    EXPECT_EQ(handler.reported_count(), 1);
}

}  // namespace
