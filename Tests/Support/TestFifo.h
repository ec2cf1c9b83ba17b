// A named pipe with the other end in a thread of its own: a writer that feeds it bytes in small pieces, or
// a reader that takes all that comes until the last writer closes. What a user gets with `cat x | tool`.
#pragma once

#include <atomic>
#include <string>
#include <thread>

class TestFifo {
 public:
  // Makes the FIFO at Path (no file may be there). A writer whose reader stops early must see EPIPE, not
  // end the test program: SIGPIPE is ignored from here on.
  explicit TestFifo(std::string Path);
  // Ends the thread (taking the other end itself if the program under test never did) and removes the FIFO.
  ~TestFifo();
  TestFifo(const TestFifo &) = delete;
  TestFifo &operator=(const TestFifo &) = delete;

  const std::string &Path() const { return mPath; }
  // Opens the FIFO for writing and writes Bytes, Piece bytes at a time, then closes it.
  void Feed(std::string Bytes, size_t Piece = 777);
  // Opens the FIFO for reading and keeps what comes, until no writer is left.
  void Drain();
  // Waits for the thread; what Drain received.
  std::string Received();

 private:
  std::string mPath;
  std::thread mThread;
  std::string mReceived;
  bool mReading = false;
  std::atomic<bool> mDone{false};
};
