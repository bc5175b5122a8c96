// Class tev: kernel objects and binding handles, ports and connections, the main loop.

#include <atomic>

#include "call_errors.hh"
#include "runtime_state.hh"

namespace {

// Links kernel objects to their C++ surrogates and passes ports, connections, input handlers and
// the main loop on to the kernel. A surrogate is stored and found under the index from CppLangIdx,
// so both directions must use that same index. No call record exists here to carry an error, so
// members that receive one free it and answer null or false. The default server is atomic, so that
// threads can set and read it without a lock.
std::atomic<tevServer*> default_server{nullptr};

char default_pinfo[] = "sunrpc";
char record_marking[] = "sunrpcrm";
char any_tcp_port[] = "tcp_0_0";
// The kernel finds the end of the list by its null. The strings above are arrays because a literal
// does not convert to the char* wanted here.
char* default_tinfo[] = {record_marking, any_tcp_port, nullptr};

}  // namespace

tev_Class tev::GetObjectClass(tev_KernelObject object) {
  return tev_ClassOfObject(object);
}

tev_Server tev::GetObjectServer(tev_KernelObject object) {
  return tev_ServerOfObject(object);
}

void tev::EnterServer(tev_Server server, tev_Class type) {
  tev_EnterServer(server, type);
}

void tev::ExitServer(tev_Server server, tev_Class type) {
  tev_ExitServer(server, type);
}

void* tev::SBHToObject(tev_CString sbh, tev_Class type) {
  tevcxx::ensure_gc_callback();
  tev_Error err = TEV_INIT_NO_ERR;
  tev_Object object = tev_ObjectOfSBH(sbh, type, &err);
  tev::FullPreferSuccess(&err, __FILE__, __LINE__);
  if (TEV_ERRNOK(err)) tev_FreeErrp(&err);
  if (!object) return nullptr;

  // The surrogate is made for the object's own class, so that it can later be seen as it is.
  tevObject* language_object = tev::GetLanguageSpecificObject(object);
  // An existing surrogate is reused, so that one kernel object keeps one C++ object.
  if (!language_object) {
    language_object = tevObject::CreateFromRegistry(tev_ClassOfObject(object), object);
  }
  // The lookup left the server entered. It is left only after the surrogate is in place, since the
  // kernel object could otherwise go away in between.
  tev_ExitServer(tev_ServerOfObject(object), type);
  // The cast must happen here: the result is a void pointer, and with multiple inheritance the
  // part for the wanted type can lie at another address than the tevObject.
  return language_object ? language_object->TEVCastDown(type) : nullptr;
}

const char* tev::SBHOfObject(tev_KernelObject object) {
  if (!object) return nullptr;
  const char* sbh = tev_SBHOfObject(object);
  // Undoes the caller's entry, so the object's server must be entered before the call and counts
  // as left afterwards. A null object leaves nothing.
  tev_ExitServer(tev_ServerOfObject(object), tev_ClassOfObject(object));
  return sbh;
}

tev_Boolean tev::ParseSBH(const char* sbh, char** ih, char** sid, char** mstid, char** contact_info,
                          tev_Cardinal* contact_info_length) {
  tev_Error err = TEV_INIT_NO_ERR;
  tev_boolean parsed = tev_ParseSBH(sbh, ih, sid, mstid, contact_info, contact_info_length, &err);
  tev::FullPreferSuccess(&err, __FILE__, __LINE__);
  if (TEV_ERRNOK(err)) tev_FreeErrp(&err);
  return parsed;
}

tev_KernelObject tev::CreateTrueKernelObject(const char* ih, tev_Server server, tev_Class type,
                                             tevObject* object) {
  return tev_FindOrCreateTrueObject(ih, server, type, object);
}

tevObject* tev::GetLanguageSpecificObject(tev_KernelObject object) {
  // The cast back from void* is exact because SetLanguageSpecificObject stores a tevObject
  // pointer.
  return static_cast<tevObject*>(tev_GetLanguageSpecificObject(object, tev::CppLangIdx()));
}

void tev::SetLanguageSpecificObject(tev_KernelObject object, tevObject* language_object) {
  tev_RegisterLanguageSpecificObject(object, language_object, tev::CppLangIdx());
}

void tev::SetDefaultServer(tevServer* server) {
  default_server.store(server);
}

tevServer* tev::GetDefaultServer() {
  return default_server.load();
}

tev_Port tev::CreatePort(tev_Server server, const char* pinfo, tev_TransportInfo tinfo) {
  tev_Error err = TEV_INIT_NO_ERR;
  // Each default applies by itself: a caller may name the protocol and still get the default
  // transport.
  tev_Port port = tev_CreatePort(server, pinfo ? pinfo : default_pinfo,
                                 tinfo ? tinfo : default_tinfo, nullptr, &err);
  if (TEV_ERRNOK(err)) {
    tev_FreeErrp(&err);
    return nullptr;
  }
  return port;
}

void tev::SetServerDefaultPort(tev_Server server, tev_Port port) {
  tev_SetServerDefaultPort(server, port);
}

tev_Connection tev::HandleNewConnection(tev_Port port) {
  tev_boolean closed = tev_FALSE;
  return tev_HandleNewConnection(port, &closed);
}

void tev::CloseConnection(tev_Connection connection) {
  tev_CloseConnection(connection);
}

tev_Boolean tev::WaitForPortConnectionRequest(tev_Port port) {
  return tev_WaitForPortConnectionRequest(port);
}

void tev::RunMainLoop(int* stop) {
  // Marked first, since the loop does not return until it is told to stop.
  tevcxx::mark_started();
  tev_RunMainLoop(stop);
}

void tev::ExitMainLoop(int* stop) {
  tev_ExitMainLoop(stop);
}

tev_Boolean tev::RegisterInputHandler(int fd, tev_IOHandler handler, void* data) {
  return tev_RegisterInputSource(fd, handler, data);
}

tev_Boolean tev::UnregisterInputHandler(int fd) {
  return tev_UnregisterInputSource(fd);
}

tev_Boolean tev::RegisterOutputHandler(int fd, tev_IOHandler handler, void* data) {
  return tev_RegisterOutputSource(fd, handler, data);
}

tev_Boolean tev::UnregisterOutputHandler(int fd) {
  return tev_UnregisterOutputSource(fd);
}
