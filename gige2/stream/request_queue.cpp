/*
 * Keeps image requests in a singly linked list with head, tail and count, which the methods change
 * under one lock. Push appends at the tail, Pop takes from the head, and CompleteAll detaches the
 * whole list before it ends the requests.
 */
#include "stream/request_queue.h"

#include <new>

#include "os/kernel.h"

namespace gige2 {

RequestQueue::~RequestQueue() {
  while (m_pHead) {
    ImageRequestNode* next = m_pHead->next;
    delete m_pHead;
    m_pHead = next;
  }
}

bool RequestQueue::Push(const ImageRequest& request) {
  auto* node = new (std::nothrow) ImageRequestNode{request, nullptr};
  if (!node) return false;
  std::lock_guard<std::mutex> lock(m_Lock);
  if (m_pTail)
    m_pTail->next = node;
  else
    m_pHead = node;
  m_pTail = node;
  ++m_Count;
  return true;
}

bool RequestQueue::Front(ImageRequest* request) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!m_pHead) return false;
  *request = m_pHead->request;
  return true;
}

bool RequestQueue::Pop(ImageRequest* request) {
  ImageRequestNode* node = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    node = m_pHead;
    if (!node) return false;
    m_pHead = node->next;
    // Taking the last node must clear the tail too, or the next Push would link its node behind a
    // freed one.
    if (!m_pHead) m_pTail = nullptr;
    --m_Count;
  }
  if (request) *request = node->request;
  delete node;
  return true;
}

size_t RequestQueue::Size() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Count;
}

size_t RequestQueue::CompleteAll(uint32_t status) {
  ImageRequestNode* node = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    node = m_pHead;
    m_pHead = m_pTail = nullptr;
    m_Count = 0;
  }
  size_t n = 0;
  while (node) {
    ImageRequestNode* next = node->next;
    // The status is written before the event is set, so that a woken waiter finds it.
    if (node->request.status) *node->request.status = status;
    if (node->request.event) os::SetEvent(node->request.event);
    delete node;
    node = next;
    ++n;
  }
  return n;
}

}  // namespace gige2
