// The image requests of one camera, first in first out: the stream channel
// owns the queue, Set_Image_Buffer appends and the image thread takes from
// the head. Nodes are allocated one per request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/session.h"

namespace gige2 {

struct ImageRequestNode {
  ImageRequest request;
  ImageRequestNode* next;
};

class RequestQueue {
 public:
  RequestQueue() = default;
  ~RequestQueue();  // frees what is left without completing it (see CompleteAll)
  RequestQueue(const RequestQueue&) = delete;
  RequestQueue& operator=(const RequestQueue&) = delete;

  // False when no node can be allocated (nothing queued then).
  bool Push(const ImageRequest& request);
  // A copy of the head request; false when the queue is empty.
  bool Front(ImageRequest* request) const;
  // Takes the head off (its copy into request when not null); false when empty.
  bool Pop(ImageRequest* request = nullptr);
  size_t Size() const;
  // Ends every queued request with status (written to its status word, its
  // event set) and frees the nodes; returns how many there were.
  size_t CompleteAll(uint32_t status);

 private:
  mutable std::mutex m_Lock;  // guards m_pHead, m_pTail, m_Count
  ImageRequestNode* m_pHead = nullptr;
  ImageRequestNode* m_pTail = nullptr;
  size_t m_Count = 0;
};

}  // namespace gige2
