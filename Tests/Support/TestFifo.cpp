#include "TestFifo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

TestFifo::TestFifo(std::string Path) : mPath(std::move(Path)) {
  signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(mkfifo(mPath.c_str(), 0600), 0) << mPath;
}

TestFifo::~TestFifo() {
  if (mThread.joinable()) {
    // The other end, without waiting: it releases a thread blocked in its open, and a writer's bytes are
    // taken until it ends.
    int Other = open(mPath.c_str(), (mReading ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
    char Buffer[4096];
    while (!mDone) {
      if (Other >= 0 && !mReading && read(Other, Buffer, sizeof(Buffer)) > 0) {
        continue;
      }
      usleep(1000);
      if (Other >= 0 && mReading) {
        close(Other);  // the reader sees its end
        Other = -1;
      }
    }
    mThread.join();
    if (Other >= 0) {
      close(Other);
    }
  }
  unlink(mPath.c_str());
}

void TestFifo::Feed(std::string Bytes, size_t Piece) {
  mReading = false;
  mThread = std::thread([this, Bytes, Piece] {
    int Descriptor = open(mPath.c_str(), O_WRONLY);
    for (size_t Done = 0; Descriptor >= 0 && Done < Bytes.size();) {
      size_t Size = Bytes.size() - Done < Piece ? Bytes.size() - Done : Piece;
      ssize_t Put = write(Descriptor, Bytes.data() + Done, Size);
      if (Put <= 0) {
        break;  // the reader stopped reading
      }
      Done += (size_t)Put;
      usleep(50);
    }
    if (Descriptor >= 0) {
      close(Descriptor);
    }
    mDone = true;
  });
}

void TestFifo::Drain() {
  mReading = true;
  mThread = std::thread([this] {
    int Descriptor = open(mPath.c_str(), O_RDONLY);
    char Buffer[4096];
    for (ssize_t Got = 1; Descriptor >= 0 && Got > 0;) {
      Got = read(Descriptor, Buffer, sizeof(Buffer));
      if (Got > 0) {
        mReceived.append(Buffer, (size_t)Got);
      }
    }
    if (Descriptor >= 0) {
      close(Descriptor);
    }
    mDone = true;
  });
}

std::string TestFifo::Received() {
  if (mThread.joinable()) {
    mThread.join();
  }
  return mReceived;
}
