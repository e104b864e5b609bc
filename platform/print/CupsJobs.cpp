/*
 * Asks the print server over an already open connection about one job, one queue (and, for a
 * class, its members) and the user's unfinished jobs, cancels a job, and words a refusal.
 * queueRequest builds each question on the queue's URI, and ask sends it through cupsDoRequest.
 * answered and ask keep apart a server that did not answer from one that answered with an error,
 * so JobFacts and PrinterFacts can tell "no answer" from "not found". Each response is deleted
 * here once its values have been read into the facts.
 */
#if defined(CONSIGN_WITH_CUPS)

#include "platform/print/CupsJobs.h"

#include <cstring>
#include <iterator>

namespace print {

// Both must hold: an HTTP error status or an error on the connection makes the request count as
// unanswered, even when some response object came back.
bool answered(http_t* http) {
    return httpGetStatus(http) != HTTP_STATUS_ERROR && httpError(http) == 0;
}

// The URI names localhost with the default port. The request still goes over the given connection,
// whichever server that reaches.
ipp_t* queueRequest(ipp_op_t operation, const QByteArray& queue) {
    ipp_t* request = ippNewRequest(operation);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     queue.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
}

namespace {

// The answer to `request` on `http`; answered and found as the server said.
ipp_t* ask(http_t* http, ipp_t* request, bool* wasAnswered, bool* found) {
    // cupsDoRequest frees `request` itself, so callers never delete it.
    ipp_t* response = cupsDoRequest(http, request, "/");
    *wasAnswered = response != nullptr && answered(http);
    *found = *wasAnswered && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    return response;
}

// An absent attribute, or one with another value tag, reads as 0, so 0 cannot be told from
// missing. That is why askJob checks job-k-octets apart.
int integerOf(ipp_t* response, const char* name) {
    ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO);
    return a && (ippGetValueTag(a) == IPP_TAG_INTEGER || ippGetValueTag(a) == IPP_TAG_ENUM)
               ? ippGetInteger(a, 0)
               : 0;
}

QString textOf(ipp_t* response, const char* name) {
    ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO);
    const char* value = a ? ippGetString(a, 0, nullptr) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

// Collects every value of a multi-valued attribute and skips values without a string. An absent
// attribute gives an empty list.
QStringList wordsOf(ipp_t* response, const char* name) {
    QStringList all;
    ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO);
    for (int i = 0; a && i < ippGetCount(a); ++i)
        if (const char* value = ippGetString(a, i, nullptr)) all << QString::fromUtf8(value);
    return all;
}

} // namespace

JobFacts askJob(http_t* http, const QByteArray& queue, int id) {
    ipp_t* request = queueRequest(IPP_OP_GET_JOB_ATTRIBUTES, queue);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    static const char* const wanted[] = {"job-id",
                                         "job-state",
                                         "job-state-reasons",
                                         "job-printer-state-message",
                                         "job-impressions-completed",
                                         "time-at-processing",
                                         "job-k-octets",
                                         "job-name",
                                         "job-uuid"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)),
                  nullptr, wanted);
    JobFacts facts;
    ipp_t* response = ask(http, request, &facts.answered, &facts.found);
    if (facts.found) {
        facts.id = integerOf(response, "job-id");
        facts.state = integerOf(response, "job-state");
        facts.reasons = wordsOf(response, "job-state-reasons");
        facts.printerMessage = textOf(response, "job-printer-state-message");
        facts.pagesDone = integerOf(response, "job-impressions-completed");
        // A job counts as begun once it has an impression done or a processing time. Both read 0
        // when absent, so a job never processed gives false.
        facts.began = facts.pagesDone > 0 || integerOf(response, "time-at-processing") > 0;
        // Set only when the server sent the size as an integer; otherwise JobFacts keeps its own
        // default.
        if (ippFindAttribute(response, "job-k-octets", IPP_TAG_INTEGER))
            facts.kOctets = integerOf(response, "job-k-octets");
        facts.name = textOf(response, "job-name");
        facts.mark = textOf(response, "job-uuid").toUtf8();
        facts.queue = QString::fromUtf8(queue);
    }
    if (response) ippDelete(response);
    return facts;
}

PrinterFacts askPrinter(http_t* http, const QByteArray& queue, bool members) {
    ipp_t* request = queueRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, queue);
    static const char* const wanted[] = {"printer-state",         "printer-state-reasons",
                                         "printer-state-message", "printer-is-accepting-jobs",
                                         "printer-type",          "member-names"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)),
                  nullptr, wanted);
    PrinterFacts facts;
    facts.name = QString::fromUtf8(queue);
    ipp_t* response = ask(http, request, &facts.answered, &facts.found);
    QStringList memberNames;
    if (facts.found) {
        facts.state = integerOf(response, "printer-state");
        facts.reasons = wordsOf(response, "printer-state-reasons");
        facts.message = textOf(response, "printer-state-message");
        ipp_attribute_t* accepting = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
        // A printer that does not report the attribute counts as accepting jobs.
        facts.accepting = !accepting || ippGetBoolean(accepting, 0);
        facts.isClass = (integerOf(response, "printer-type") & CUPS_PRINTER_CLASS) != 0;
        memberNames = wordsOf(response, "member-names");
    }
    if (response) ippDelete(response);
    // Members are asked one level deep (members false) and at most kMembersAsked of them, after
    // the class's response is freed. The first member left unanswered ends the loop, so a silent
    // server is not asked again for each member left.
    for (int i = 0; members && facts.isClass && i < memberNames.size() && i < kMembersAsked; ++i) {
        facts.members << askPrinter(http, memberNames[i].toUtf8(), false);
        if (!facts.members.last().answered) break;
    }
    return facts;
}

// Returns -1 when no response came. It returns 0 when none of the first kJobsLooked unfinished
// jobs of this user carries `mark`, and otherwise that job's id.
int findJob(http_t* http, const QByteArray& queue, const QByteArray& mark) {
    ipp_t* request = queueRequest(IPP_OP_GET_JOBS, queue);
    ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", kJobsLooked);
    static const char* const wanted[] = {"job-id", "job-uuid"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    ipp_t* response = cupsDoRequest(http, request, "/");
    if (!response) return -1;
    int found = 0, id = 0;
    bool marked = false;
    // Each job's attributes stand together, the jobs apart by a separator.
    for (ipp_attribute_t* a = ippFirstAttribute(response);; a = ippNextAttribute(response)) {
        const char* name = a ? ippGetName(a) : nullptr;
        // A nameless attribute or one outside the job group closes the job read so far. The null
        // attribute past the end closes the last job, so the last job is checked before the loop
        // breaks.
        if (!name || ippGetGroupTag(a) != IPP_TAG_JOB) {
            if (marked && id > 0) found = id;
            id = 0;
            marked = false;
            if (!a || found) break;
            continue;
        }
        if (!std::strcmp(name, "job-id") && ippGetValueTag(a) == IPP_TAG_INTEGER) id = ippGetInteger(a, 0);
        if (!std::strcmp(name, "job-uuid") && ippGetValueTag(a) == IPP_TAG_URI)
            marked = mark == ippGetString(a, 0, nullptr);
    }
    ippDelete(response);
    return found;
}

// Success needs both a successful IPP status and an HTTP OK on the connection.
bool cancelJob(http_t* http, const QByteArray& queue, int id) {
    return cupsCancelJob2(http, queue.constData(), id, 0) <= IPP_STATUS_OK_EVENTS_COMPLETE &&
           httpGetStatus(http) == HTTP_STATUS_OK;
}

// The last error's status and text are read before askPrinter, whose own request would replace
// them. The queue's facts, without members, then let strRefusal word the refusal.
QString refusalOf(http_t* http, const QByteArray& queue) {
    const int status = int(cupsLastError());
    const QString text = QString::fromUtf8(cupsLastErrorString());
    return strRefusal(status, text, askPrinter(http, queue, false));
}

} // namespace print

#endif
