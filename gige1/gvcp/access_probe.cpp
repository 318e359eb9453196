// The access probe: READREG of register 0, as a camera that another host
// controls refuses it.
#include "exchange.h"

namespace gige1::gvcp {

namespace {

constexpr char kFn[] = "Message_OLK_CheckAccess";
constexpr uint16_t kFirstRequestId = 16;

}  // namespace

// Each pass sends one READREG and then listens until a wait times out or fails. A success
// acknowledge ends the call at once, while a refusal is only remembered in result, so a later
// success still wins. Datagrams from other senders are dropped and start a fresh wait of the full
// rule.waitMs.
uint32_t ProbeAccess(const Variant& variant, LogWriter* log, const Endpoint& endpoint,
                     uint32_t cameraIp) {
  const ProbeRule& rule = variant.probe;
  LogWriter* lines = rule.log ? log : nullptr;
  const Octets ip = OctetsOf(cameraIp);
  uint32_t result = kProbeNoAnswer;
  uint32_t answers = 0;
  uint16_t requestId = kFirstRequestId;
  // Clears out old datagrams first: request ids are not compared below, so an old answer from this
  // camera would count as an answer to this probe.
  if (rule.drainWaitMs) Drain(endpoint, rule.drainWaitMs);
  uint8_t buffer[kReceiveSize];
  for (uint8_t pass = 0; pass < rule.passes; ++pass) {
    const Command command = BuildReadReg(requestId++, 0);
    if (SendDatagram(variant.send, log, endpoint, command.bytes, command.size, cameraIp, kPort)) {
      if (lines) lines->Write(kLogError, kNoCamera, "%s: Socket send error: 0x%x", kFn, kReadRegCmd);
      return rule.sendFailure;
    }
    for (bool waiting = true; waiting;) {
      Datagram d;
      switch (NextDatagram(endpoint, rule.waitMs, buffer, &d)) {
        case Step::Timeout:
          if (lines) lines->Write(kLogError, kNoCamera, "%s: Message WAIT_TIMEOUT: 0x%x", kFn, kReadRegCmd);
          // A timeout before any answer ends the whole probe, not just the pass. A silent camera
          // under kGige1 therefore gets one send, and the second and third follow only after a
          // refusal or a failed wait.
          if (answers == 0) return result;
          waiting = false;
          break;
        case Step::Failed: waiting = false; break;
        case Step::Nothing: break;
        case Step::Error:
          if (lines) lines->Write(kLogError, kNoCamera, "%s: Socket receive error UDP Port: 0x%x", kFn, kReadRegCmd);
          return kErrProbeSocket;
        case Step::Datagram:
          // Only the camera itself answers for its access.
          if (d.port != kPort || d.ip != cameraIp) break;
          ++answers;
          if (IsSuccessAck(buffer, d.length, kReadRegAck)) {
            if (lines) lines->Write(kLogCourse, kNoCamera, "%s: Camera access allowed %d.%d.%d.%d.", kFn, ip.a, ip.b, ip.c,
                             ip.d);
            return kOk;
          }
          if (lines) lines->Write(kLogError, kNoCamera, "Open_Cam_Ext: Camera access denied %d.%d.%d.%d.", ip.a, ip.b,
                           ip.c, ip.d);
          result = kErrAccessDenied;
          break;
      }
    }
  }
  // Reached once the passes are used up: kErrAccessDenied if the camera refused at least once,
  // else still kProbeNoAnswer.
  return result;
}

}  // namespace gige1::gvcp
