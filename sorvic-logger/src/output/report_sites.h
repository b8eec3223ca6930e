// The operations the library's error reports name, wherever the reporting
// statement now lives.
#pragma once

namespace sorvic_logger::output {

inline constexpr char OPEN_LOG_FILE_SITE[] = "sorvic_logger::logger::Logger::open_log_file";
inline constexpr char FLUSH_BUFFER_SITE[] = "sorvic_logger::logger::Logger::flush_buffer";
inline constexpr char WRITE_TO_CONSOLE_SITE[] = "sorvic_logger::logger::Logger::write_to_console";
inline constexpr char ROTATE_LOG_FILE_SITE[] = "sorvic_logger::logger::Logger::rotate_log_file";

} // namespace sorvic_logger::output
