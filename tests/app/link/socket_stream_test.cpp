// The socket streams under the link: what a hung-up peer looks like, and an RFCOMM connection
// that cannot be made.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "link/socket_stream.h"

namespace {

TEST(SocketStream, PeerHangingUpIsAnErrorNotSilence) {
    auto stream = CSocketPairStream::Create();
    ASSERT_NE(stream, nullptr);
    uint8_t buffer[8];
    EXPECT_EQ(stream->Read(buffer, 8, 0), 0);  // nothing yet
    const uint8_t bytes[] = {1, 2, 3};
    stream->SendFromPeer(bytes, 3);
    EXPECT_EQ(stream->BytesToRead(), 3);
    EXPECT_EQ(stream->Read(buffer, 8, 100), 3);
    stream->ClosePeer();
    EXPECT_EQ(stream->Read(buffer, 8, 100), -1);
    EXPECT_FALSE(stream->ErrorText().empty());
    stream->Close();
    stream->Close();  // harmless
    EXPECT_EQ(stream->Write(bytes, 3), -1);
    EXPECT_EQ(stream->BytesToRead(), -1);
}

TEST(SocketStream, RfcommConnectionThatCannotBeMadeSaysWhy) {
    const int probe = ::socket(31 /* AF_BLUETOOTH */, SOCK_STREAM, 3 /* BTPROTO_RFCOMM */);
    if (probe >= 0) {
        ::close(probe);
        GTEST_SKIP() << "a Bluetooth stack is present here and no unit to refuse the connection";
    }
    std::string error;
    EXPECT_EQ(OpenRfcommStream(0x0012345678ABull, &error), nullptr);
    EXPECT_NE(error.find("Bluetooth"), std::string::npos) << error;
}

}  // namespace
