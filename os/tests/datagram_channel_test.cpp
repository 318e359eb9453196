// Named datagram channels: one reader per name, writers only while it lives,
// messages whole and in order, within a process and from another one.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "helper.h"
#include "os/datagram_channel.h"
#include "os/file.h"
#include "os/kernel.h"

namespace {

// All tests here share this name, and it admits one reader at a time, so each test must close its
// reader or the next one cannot create the channel.
constexpr char kName[] = "\\\\.\\mailslot\\olk_test_channel";

// A message counts as sent only when it was written whole.
bool Send(os::Handle writer, const std::string& message) {
  uint32_t written = 0;
  return os::WriteFile(writer, message.data(), static_cast<uint32_t>(message.size()), &written) &&
         written == message.size();
}

// The oldest message, or "<error N>" when the read fails.
std::string Receive(os::Handle reader, uint32_t room = 8192) {
  // The buffer starts at the full room and is cut to the bytes received. Errors come back as text,
  // so one string comparison covers both data and failure.
  std::string buffer(room, '\0');
  uint32_t got = 0;
  if (!os::ReadFile(reader, buffer.data(), room, &got)) return "<error " + std::to_string(os::GetLastError()) + ">";
  buffer.resize(got);
  return buffer;
}

uint32_t Waiting(os::Handle reader, uint32_t* nextSize = nullptr) {
  // The odd starting count keeps a failed query from passing as an empty channel.
  uint32_t count = 0xDEAD, next = 0;
  EXPECT_TRUE(os::GetDatagramChannelInfo(reader, &next, &count));
  if (nextSize) *nextSize = next;
  return count;
}

TEST(DatagramChannel, OneReaderPerName) {
  os::Handle reader = os::CreateDatagramChannel(kName, 4096, 0);
  ASSERT_NE(reader, 0u);
  EXPECT_EQ(os::CreateDatagramChannel(kName, 4096, 0), 0u);
  EXPECT_EQ(os::GetLastError(), os::kErrorAlreadyExists);
  EXPECT_EQ(os::CreateDatagramChannel("\\\\.\\MailSlot\\OLK_Test_Channel", 4096, 0), 0u);  // names ignore case
  // The name is also taken for a second process: the helper exits with 4 here, and with 0 at the
  // end once the name is free.
  EXPECT_EQ(ostest::RunHelper({"datagram-create", kName}), 4u);
  EXPECT_EQ(os::CreateDatagramChannel("olk_test_channel", 4096, 0), 0u);  // not a mailslot name
  os::CloseHandle(reader);
  reader = os::CreateDatagramChannel(kName, 4096, 0);
  EXPECT_NE(reader, 0u);
  os::CloseHandle(reader);
  EXPECT_EQ(ostest::RunHelper({"datagram-create", kName}), 0u);
}

TEST(DatagramChannel, WritersNeedTheReader) {
  EXPECT_EQ(os::OpenDatagramChannel(kName), 0u);
  EXPECT_EQ(os::GetLastError(), os::kErrorFileNotFound);
  os::Handle reader = os::CreateDatagramChannel(kName, 4096, 0);
  ASSERT_NE(reader, 0u);
  os::Handle writer = os::OpenDatagramChannel(kName);
  ASSERT_NE(writer, 0u);
  EXPECT_TRUE(Send(writer, "first"));
  // The writer is still open at this point, which shows that a writer alone does not keep the name
  // available.
  os::CloseHandle(reader);
  EXPECT_EQ(os::OpenDatagramChannel(kName), 0u);
  os::CloseHandle(writer);
}

TEST(DatagramChannel, MessagesKeepTheirBoundariesAndOrder) {
  os::Handle reader = os::CreateDatagramChannel(kName, 4096, 0);
  ASSERT_NE(reader, 0u);
  os::Handle writer = os::OpenDatagramChannel(kName);
  ASSERT_NE(writer, 0u);
  uint32_t next = 0;
  EXPECT_EQ(Waiting(reader, &next), 0u);
  // An empty channel reports a special size, so it cannot be mistaken for one whose next message
  // has a length of 0.
  EXPECT_EQ(next, os::kNoDatagram);
  // Exactly the largest message the channel was created for, so it must still be accepted.
  const std::string big(4096, 'x');
  EXPECT_TRUE(Send(writer, "a"));
  EXPECT_TRUE(Send(writer, big));
  EXPECT_TRUE(Send(writer, "\r\n"));
  // Three messages are waiting, but this test asks for at least one; ExactCountsSizesAndEnds
  // checks the precise number.
  EXPECT_GE(Waiting(reader, &next), 1u);
  EXPECT_EQ(next, 1u);
  EXPECT_EQ(Receive(reader), "a");
  EXPECT_GE(Waiting(reader, &next), 1u);
  EXPECT_EQ(next, 4096u);
  EXPECT_EQ(Receive(reader), big);
  EXPECT_EQ(Receive(reader), "\r\n");
  EXPECT_EQ(Waiting(reader, &next), 0u);
  // The channel was created with a read timeout of 0, so reading it when empty fails at once
  // instead of blocking.
  EXPECT_EQ(Receive(reader), "<error " + std::to_string(os::kErrorSemTimeout) + ">");
  os::CloseHandle(writer);
  os::CloseHandle(reader);
}

// The rules that Wine's mailslots leave out.
TEST(DatagramChannel, ExactCountsSizesAndEnds) {
  os::Handle reader = os::CreateDatagramChannel(kName, 4096, 0);
  ASSERT_NE(reader, 0u);
  os::Handle writer = os::OpenDatagramChannel(kName);
  ASSERT_NE(writer, 0u);
  const std::string big(4096, 'x');
  EXPECT_TRUE(Send(writer, big));
  // At 4097 bytes this is refused and leaves nothing behind: the count below is 2, for the
  // 4096-byte message and "b".
  EXPECT_FALSE(Send(writer, big + "y"));  // above the channel's largest message
  EXPECT_TRUE(Send(writer, "b"));
  EXPECT_EQ(Waiting(reader), 2u);
  // Room for 100 bytes cannot take the 4096-byte message. The read fails without cutting or
  // removing it, so a retry with more room gets it whole.
  EXPECT_EQ(Receive(reader, 100), "<error " + std::to_string(os::kErrorInsufficientBuffer) + ">");
  EXPECT_EQ(Waiting(reader), 2u);  // the message stays
  EXPECT_EQ(Receive(reader), big);
  os::CloseHandle(reader);
  EXPECT_FALSE(Send(writer, "after the reader"));
  reader = os::CreateDatagramChannel(kName, 4096, 0);
  ASSERT_NE(reader, 0u);
  // A writer belongs to the reader it was opened for; a new reader under the same name does not
  // revive it.
  EXPECT_FALSE(Send(writer, "to the new reader"));
  EXPECT_EQ(Waiting(reader), 0u);
  os::CloseHandle(writer);
  os::CloseHandle(reader);
}

TEST(DatagramChannel, ReadWaitsForTheNextMessage) {
  // The read timeout is set when the channel is created, so this is what makes Receive block.
  os::Handle reader = os::CreateDatagramChannel(kName, 4096, os::kInfinite);
  ASSERT_NE(reader, 0u);
  std::thread sender([] {
    os::Handle writer = os::OpenDatagramChannel(kName);
    // Gives the main thread time to be waiting inside the read before the message arrives.
    os::Sleep(50);
    EXPECT_TRUE(Send(writer, "late"));
    os::CloseHandle(writer);
  });
  EXPECT_EQ(Receive(reader), "late");
  // A std::thread must be joined before it is destroyed, or the program terminates.
  sender.join();
  os::CloseHandle(reader);
}

TEST(DatagramChannel, AnotherProcessWrites) {
  EXPECT_NE(ostest::RunHelper({"datagram-write", kName, "nobody"}), 0u);
  os::Handle reader = os::CreateDatagramChannel(kName, 4096, 0);
  ASSERT_NE(reader, 0u);
  // The helper has ended before the first read, so the messages must outlive the process that
  // wrote them.
  ASSERT_EQ(ostest::RunHelper({"datagram-write", kName, "one", "two"}), 0u);
  EXPECT_GE(Waiting(reader), 1u);
  EXPECT_EQ(Receive(reader), "one");
  EXPECT_EQ(Receive(reader), "two");
  os::CloseHandle(reader);
}

}  // namespace
