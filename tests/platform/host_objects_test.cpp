#include <zcfg10.h>
#include <gtest/gtest.h>

#include <afxwin.h>

namespace {

TEST(HostAllocator, FailSwitchMakesTheChosenAllocationNull) {
    ZR_FailObjectAllocation(1);
    ZT_Family* first = new ZT_Family;
    ZT_Family* second = new ZT_Family;
    ZT_Family* third = new ZT_Family;
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);  // one failure only
    delete first;
    delete third;
    ZR_ClearObjectAllocationFailure();
}

TEST(HostAllocator, CountedPointerReleasesAtZero) {
    long live = ZR_LiveObjects();
    {
        ZT_Smart_Pointer<ZT_Family> a(new ZT_Family);
        ZT_Smart_Pointer<ZT_Family> b = a;
        EXPECT_EQ(a->reference_count(), 2);
        a.reset();
        EXPECT_EQ(b->reference_count(), 1);
        EXPECT_EQ(ZR_LiveObjects(), live + 1);
    }
    EXPECT_EQ(ZR_LiveObjects(), live);
}

TEST(HostString, FormatFollowsWideRules) {
    struct Case {
        const WCHAR* expected;
        ZT_String got;
    } cases[] = {
        {u"1.23 - x", ZT_String().Format(u"%s%s", u"1.23", u" - x")},
        {u"by Tavrin", ZT_String().Format(u"by %S", "Tavrin")},
        {u"[  42][42  ][0042]", ZT_String().Format(u"[%4d][%-4d][%04d]", 42, 42, 42)},
        {u"4B00409,4e40407", ZT_String().Format(u"%X,%x", 0x4B00409u, 0x4e40407u)},
        {u"2,5,1 -7 %", ZT_String().Format(u"%d,%d,%d %ld %%", 2, 5, 1, -7L)},
        {u"ab|", ZT_String().Format(u"%.2s|", u"abc")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got.str(), std::u16string(c.expected));
    ZT_String s(u"a");
    s += u"b";
    EXPECT_EQ((s + ZT_String(u"c")).str(), u"abc");
}

TEST(HostExceptions, SeverityMessageAndContextLimit) {
    std::u16string long_text(300, u'x');
    ZT_Error e(nullptr, 100, u"expr", long_text.c_str(), u"rev");
    EXPECT_EQ(e.severity(), 2);
    EXPECT_EQ(e.message().length(), 260);
    EXPECT_EQ(ZT_Warning(nullptr, 107, u"", u"", u"").severity(), 1);
    EXPECT_EQ(ZT_Severe_Error(nullptr, 102, u"", u"", u"").severity(), 4);
    for (int i = 0; i < 31; ++i) EXPECT_TRUE(e.add_context(u"ctx"));
    EXPECT_TRUE(e.add_context(u"32nd"));
    EXPECT_FALSE(e.add_context(u"33rd"));
    EXPECT_EQ(e.context_count(), 32);
    EXPECT_EQ(e.context(31).str(), u"32nd");
}

TEST(CustomItems, LookupReplaceAndValueCopies) {
    ZT_Custom_Configurations items;
    ZT_Custom_Config_Item item(u"VrixID");
    ZT_Std_Long_Custom_Data value(7);
    item.set_data(&value);
    items.add_item(&item);
    value.set_long(9);  // the item kept its own copy
    ASSERT_NE(items.get_item(u"VrixID"), nullptr);
    EXPECT_EQ(items.get_item(u"VrixID")->get_data()->get_long(), 7);
    item.set_data(&value);
    items.add_item(&item);
    EXPECT_EQ(items.count(), 1);
    EXPECT_EQ(items.get_item(u"VrixID")->get_data()->get_long(), 9);
    EXPECT_EQ(items.get_item(u"Missing"), nullptr);
}

TEST(Containers, CloneIsDeepAndSetterCopyFailureRaises) {
    ZT_Std_Plotter_Configuration config;
    ZT_Media_Configuration media;
    media.set_size_name(u"ISO_A1");
    config.set_media_configuration(&media);
    ZT_Plotter_Configuration* copy = config.clone();
    ASSERT_NE(copy, nullptr);
    copy->get_media_configuration()->set_size_name(u"ISO_A0");
    EXPECT_EQ(config.get_media_configuration()->get_size_name().str(), u"ISO_A1");
    delete copy;

    ZR_FailObjectAllocation(0);
    try {
        config.set_media_configuration(&media);
        ADD_FAILURE() << "no exception";
    } catch (ZT_Exception& e) {
        EXPECT_EQ(e.code(), 100);
    }
    ZR_ClearObjectAllocationFailure();
}

TEST(Factory, CreatorsAnswerNullWithoutMemory) {
    ZT_Std_Plotter_Class_Factory factory;
    ZR_FailObjectAllocation(0);
    EXPECT_EQ(factory.ZD_Create_Media_Capabilities(), nullptr);
    ZR_ClearObjectAllocationFailure();
    ZT_Media_Capabilities* caps = factory.ZD_Create_Media_Capabilities();
    ASSERT_NE(caps, nullptr);
    delete caps;
}

TEST(PlotterIO, MemorySinkSwitches) {
    ZR_Memory_Plotter_Sink sink;
    ZR_SetPlotterSink(&sink);
    {
        ZT_Plotter_IO io;
        sink.fail_open = true;
        EXPECT_FALSE(io.open());
        sink.fail_open = false;
        ASSERT_TRUE(io.open());
        sink.accept_limit = 5;
        EXPECT_EQ(io.write("abc", 3), 3);
        EXPECT_EQ(io.write("defg", 4), 2);  // short write
        io.close();
        EXPECT_FALSE(io.is_open());
    }
    EXPECT_EQ(std::string(sink.data.begin(), sink.data.end()), "abcde");
    EXPECT_EQ(sink.closes, 1);
    ZR_SetPlotterSink(nullptr);
    // No destination named: the job goes nowhere unasked.
    ZT_Plotter_IO nowhere;
    EXPECT_FALSE(nowhere.open());
}

TEST(PlotterIO, BeginJobKeepsTheDocumentAndCountsJobs) {
    ZT_Plotter_IO io;
    EXPECT_EQ(io.jobs_begun(), 0);
    ZT_Document_Info info;
    info.document_name = u"Sheet 1";
    EXPECT_TRUE(io.begin_job(info));
    info.document_name = u"Sheet 2";
    EXPECT_TRUE(io.begin_job(info));
    EXPECT_EQ(io.jobs_begun(), 2);
    EXPECT_EQ(io.document_name().str(), u"Sheet 2");
}

TEST(Jobs, CancelAndAbortReports) {
    ZT_Shoebox box;
    ZT_Smart_Pointer<ZT_Job_Holder> holder(new ZT_Job_Holder);
    box.set_job_holder(holder.get());
    ZT_Shoebox* copy = box.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->get_job_holder(), holder.get());  // copies share the host's job
    ZT_Job* job = holder->get_job();
    job->cancel_after(2);
    EXPECT_EQ(job->status(0), 0);
    EXPECT_EQ(job->status(0), 0);
    EXPECT_NE(job->status(0), 0);
    job->status(2);
    EXPECT_EQ(job->abort_reports(), 1);
    ZT_String name;
    EXPECT_FALSE(holder->get_output_file_name(name));
    holder->set_output_file_name(u"/tmp/out.prn");
    EXPECT_TRUE(holder->get_output_file_name(name));
    delete copy;
}

int recorded = 0;
std::u16string recorded_text, recorded_caption;
int record_box(void*, LPCWSTR text, LPCWSTR caption, UINT) {
    ++recorded;
    recorded_text = text;
    recorded_caption = caption;
    return IDOK;
}

TEST(MessageBoxes, ApplicationBoxGoesThroughTheSink) {
    ZR_SetMessageSink(record_box, nullptr);
    EXPECT_EQ(AfxMessageBox(u"DLL not found: x", MB_OK), IDOK);
    EXPECT_EQ(recorded, 1);
    EXPECT_EQ(recorded_text, u"DLL not found: x");
    EXPECT_EQ(recorded_caption, u"platform_test");
    ZR_SetMessageSink(nullptr, nullptr);
}

}  // namespace
