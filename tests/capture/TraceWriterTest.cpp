// The writer on its own: blocks written off the host's thread, read back
// whole, and a disk that fails in the middle of a session.
#include <gtest/gtest.h>

#include <vector>

#include "CaptureTestKit.h"
#include "capture/TraceWriter.h"

using namespace ko_graph_dx11::trace;

TEST(TraceWriter, BlocksOfManyMegabytesReadBackRecordByRecord)
{
    std::vector<uint8_t> Payload(3000);
    for (size_t i = 0; i < Payload.size(); ++i)
        Payload[i] = (uint8_t)(i * 7);
    {
        CTraceWriter    Writer;
        TraceHeaderInfo Info;
        Info.LibraryVersion     = "test";
        Info.AdapterDescription = "no adapter";
        ASSERT_TRUE(Writer.Open("blocks.trace", Info));
        for (uint32_t u = 0; u < 3000; ++u) // about 9 MiB: records across many blocks
        {
            Writer.Begin(REC_CALL, 9);
            Writer.U32(u);
            Writer.Data(Payload.data(), Payload.size());
            Writer.End();
        }
        Writer.Close(640, 480);
    }
    std::vector<uint8_t> Trace = ko_test::ReadWholeFile("blocks.trace");
    CTraceReader         Reader(Trace.data(), Trace.size());
    TraceHeader          Header;
    ASSERT_TRUE(Reader.ReadHeader(Header)) << Reader.Error();
    EXPECT_TRUE(Reader.Closed());
    EXPECT_EQ(Header.uClientWidth, 640u);
    EXPECT_EQ(Header.uClientHeight, 480u);
    EXPECT_EQ(Header.LibraryVersion, "test");
    TraceRecord Record;
    uint32_t    uRecords = 0;
    while (Reader.Next(Record))
    {
        ASSERT_EQ(Record.Values.size(), 2u);
        EXPECT_EQ(Record.Values[0].uBits, uRecords);
        ASSERT_EQ(Record.Values[1].uLength, Payload.size());
        EXPECT_EQ(memcmp(Record.Values[1].pbyData, Payload.data(), Payload.size()), 0);
        ++uRecords;
    }
    EXPECT_TRUE(Reader.AtEnd()) << Reader.Error();
    EXPECT_EQ(uRecords, 3000u);
}

TEST(TraceWriter, AFullDiskStopsTheCaptureAndTheHostGoesOn)
{
    CTraceWriter    Writer;
    TraceHeaderInfo Info;
    ASSERT_TRUE(Writer.Open("Z:\\dev\\full", Info)); // opens; every write fails
    std::vector<uint8_t> Payload(4096, 0x11);
    uint32_t             u = 0;
    // Blocks go to the thread as they fill; its first write fails and the
    // next record finds the capture stopped.
    for (; u < 100000 && Writer.IsActive(); ++u)
    {
        Writer.Begin(REC_CALL, 9);
        Writer.Data(Payload.data(), Payload.size());
        Writer.End();
        if (u % 1024 == 1023)
            Writer.Drain();
    }
    EXPECT_FALSE(Writer.IsActive());
    EXPECT_LT(u, 100000u);
    const uint64_t uBytes = Writer.BytesRecorded();
    Writer.Begin(REC_CALL, 9); // records after the stop are dropped at once
    Writer.Data(Payload.data(), Payload.size());
    Writer.End();
    EXPECT_EQ(Writer.BytesRecorded(), uBytes);
    Writer.Close(0, 0);
}
