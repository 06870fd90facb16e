// SPDX-License-Identifier: Apache-2.0
// The files of one batch, all in the working directory: the six payment history files and their
// lists, in loading (and examination) order, the transfer file handed from extraction to
// settlement, the results, the flag shared with the terminal and the run lock.
#pragma once

#include "records/History_List.h"

constexpr int PAYMENT_FILE_COUNT = 6;

inline constexpr const char* PAYMENT_FILES[PAYMENT_FILE_COUNT] = {
    "paymentData_5001.txt", "paymentData_7001.txt", "paymentData_7002.txt",
    "paymentData_7003.txt", "paymentData_7004.txt", "paymentData_7005.txt",
};

inline constexpr char TRANS_HISTORY_FILE[] = "trans_history.txt";

// The operator total files and the settlement report.
inline constexpr char BUS_TOTAL_FILE[] = "Total_Bus_Data.txt";
inline constexpr char METRO_TOTAL_FILE[] = "Total_Metro_Data.txt";
inline constexpr char REPORT_FILE[] = "Settlement_Report.txt";
inline constexpr char REPORT_JSON_FILE[] = "Settlement_Report.json";  // the same figures as JSON
inline constexpr char REPORT_HTML_FILE[] = "Settlement_Report.html";  // and as a page for people
// With --sign-key: the detached Ed25519 signature of the exact bytes of REPORT_JSON_FILE.
inline constexpr char REPORT_SIG_FILE[] = "Settlement_Report.sig";

// The flag shared with the fare terminal.
inline constexpr char FLAG_FILE[] = "enable.txt";

// The run lock; it holds the id of the process that holds the lock.
inline constexpr char LOCK_FILE_NAME[] = "fare-settle.lock";

// Index of the bus list in the order above; the others are metro lines 7001 to 7005.
constexpr int BUS_LIST = 0;

// Returns the header and tailer of payment list i (0 = B, 1 to 5 = M1 to M5).
inline History_Node* Payment_Header(int i) {
  History_Node* const headers[PAYMENT_FILE_COUNT] = {B_header,  M1_header, M2_header,
                                                     M3_header, M4_header, M5_header};
  return headers[i];
}
inline History_Node* Payment_Tailer(int i) {
  History_Node* const tailers[PAYMENT_FILE_COUNT] = {B_tailer,  M1_tailer, M2_tailer,
                                                     M3_tailer, M4_tailer, M5_tailer};
  return tailers[i];
}
