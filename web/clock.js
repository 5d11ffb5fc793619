// The local time of the log's stamps. The runtime asks the engine's clock,
// which knows the zones by name (TZ=Pacific/Chatham) but takes a zone given
// as a POSIX rule, such as TZ=ABC-13:45 or TZ=EST5EDT,M3.2.0,M11.1.0, for
// UTC. Under node such a rule is read here and applied as the C library
// applies it; a page, or a TZ that is no rule, keeps the engine's clock.
mergeInto(LibraryManager.library, {
  // The zone of `tz` as {at(seconds)}: the offset east of UTC in seconds
  // and whether summer time is in force at that moment (seconds since
  // 1970, UTC); null when `tz` is not a rule:
  //   std offset [dst [offset] [,start[/time],end[/time]]]
  // with names of three letters or more, or in angle brackets; offsets
  // [+-]hh[:mm[:ss]], west of UTC, each field bounded as the C library
  // bounds it (24 hours, 59 minutes, 59 seconds); dates Mm.w.d (day d of
  // week w of month m, week 5 the last), Jn (day n of 365, never February
  // 29) or n (day n from 0, counting it); times of day that may be
  // negative or pass 24 hours.
  $posixZone: function (tz) {
    var at = 0;
    function name() {
      var m = /^(<[A-Za-z0-9+-]{3,}>|[A-Za-z]{3,})/.exec(tz.slice(at));
      if (!m) return null;
      at += m[0].length;
      return m[0];
    }
    function clock(bounded) {
      var m = /^([+-]?)(\d+)(?::(\d+))?(?::(\d+))?/.exec(tz.slice(at));
      if (!m) return null;
      at += m[0].length;
      var hours = Number(m[2]), minutes = Number(m[3] || 0), seconds = Number(m[4] || 0);
      if (bounded) {
        hours = Math.min(hours, 24);
        minutes = Math.min(minutes, 59);
        seconds = Math.min(seconds, 59);
      }
      var total = hours * 3600 + minutes * 60 + seconds;
      return m[1] === '-' ? -total : total;
    }
    function date() {
      var rest = tz.slice(at);
      var m = /^M(\d{1,2})\.(\d)\.(\d)/.exec(rest) || /^(J)(\d{1,3})/.exec(rest) ||
              /^()(\d{1,3})/.exec(rest);
      if (!m) return null;
      at += m[0].length;
      var day = m[0][0] === 'M' ? { month: Number(m[1]), week: Number(m[2]), weekday: Number(m[3]) }
                                : { julian: m[1] === 'J', day: Number(m[2]) };
      day.time = 7200;
      if (tz[at] === '/') {
        at += 1;
        day.time = clock();
        if (day.time === null) return null;
      }
      return day;
    }
    if (!tz || tz[0] === ':' || name() === null) return null;
    var stdWest = clock(true);
    if (stdWest === null) return null;
    var zone = { std: -stdWest };
    if (at < tz.length) {
      if (name() === null) return null;
      var dstWest = /^[+-]?\d/.test(tz.slice(at)) ? clock(true) : stdWest - 3600;
      zone.dst = -dstWest;
      // Without dates, the rule that the C library takes by default.
      tz = at < tz.length ? tz.slice(at) : ',M3.2.0,M11.1.0';
      at = 0;
      if (tz[at++] !== ',' || (zone.start = date()) === null || tz[at++] !== ',' ||
          (zone.end = date()) === null || at !== tz.length) {
        return null;
      }
    }
    // The moment, in seconds since 1970 and in local time, at which `day`
    // of `year` begins.
    function dayOf(year, day) {
      var leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
      var yday;
      if (day.month !== undefined) {
        var first = Date.UTC(year, day.month - 1, 1) / 1000;
        var firstWeekday = new Date(first * 1000).getUTCDay();
        var mday = 1 + ((day.weekday - firstWeekday + 7) % 7) + (day.week - 1) * 7;
        var inMonth = new Date(Date.UTC(year, day.month, 0)).getUTCDate();
        while (mday > inMonth) mday -= 7;
        return first + (mday - 1) * 86400;
      }
      yday = day.julian ? day.day - 1 + (leap && day.day >= 60 ? 1 : 0) : day.day;
      return Date.UTC(year, 0, 1) / 1000 + yday * 86400;
    }
    zone.at = function (seconds) {
      if (zone.dst === undefined) return { offset: zone.std, dst: 0 };
      var year = new Date((seconds + zone.std) * 1000).getUTCFullYear();
      // Summer time starts at a time of standard time, ends at one of its own.
      var start = dayOf(year, zone.start) + zone.start.time - zone.std;
      var end = dayOf(year, zone.end) + zone.end.time - zone.dst;
      var summer = start < end ? seconds >= start && seconds < end
                               : seconds < end || seconds >= start;
      return summer ? { offset: zone.dst, dst: 1 } : { offset: zone.std, dst: 0 };
    };
    return zone;
  },

  _localtime_js__deps: ['$posixZone'],
  _localtime_js__sig: 'iii',
  _localtime_js: function (time, tmPtr) {
    var seconds = {{{ makeGetValue('time', 0, 'i32') }}};
    if (Module['hostZone'] === undefined) {
      Module['hostZone'] = typeof process === 'object' && process.env ? posixZone(process.env.TZ) : null;
    }
    var zone = Module['hostZone'];
    var offset, dst;
    if (zone) {
      var inZone = zone.at(seconds);
      offset = inZone.offset;
      dst = inZone.dst;
    } else {
      var date = new Date(seconds * 1000);
      offset = -date.getTimezoneOffset() * 60;
      var winter = new Date(date.getFullYear(), 0, 1).getTimezoneOffset();
      var summer = new Date(date.getFullYear(), 6, 1).getTimezoneOffset();
      dst = (summer !== winter && date.getTimezoneOffset() === Math.min(winter, summer)) | 0;
    }
    // The local time's fields are those of UTC at the moment moved by the offset.
    var local = new Date((seconds + offset) * 1000);
    var yday = (local.getTime() - Date.UTC(local.getUTCFullYear(), 0, 1)) / 86400000 | 0;
    {{{ makeSetValue('tmPtr', C_STRUCTS.tm.tm_sec, 'local.getUTCSeconds()', 'i32') }}};
    {{{ makeSetValue('tmPtr', C_STRUCTS.tm.tm_min, 'local.getUTCMinutes()', 'i32') }}};
    {{{ makeSetValue('tmPtr', C_STRUCTS.tm.tm_hour, 'local.getUTCHours()', 'i32') }}};
    {{{ makeSetValue('tmPtr', C_STRUCTS.tm.tm_mday, 'local.getUTCDate()', 'i32') }}};
    {{{ makeSetValue('tmPtr', C_STRUCTS.tm.tm_mon, 'local.getUTCMonth()', 'i32') }}};
    {{{ makeSetValue('tmPtr', C_STRUCTS.tm.tm_year, 'local.getUTCFullYear()-1900', 'i32') }}};
    {{{ makeSetValue('tmPtr', C_STRUCTS.tm.tm_wday, 'local.getUTCDay()', 'i32') }}};
    {{{ makeSetValue('tmPtr', C_STRUCTS.tm.tm_yday, 'yday', 'i32') }}};
    {{{ makeSetValue('tmPtr', C_STRUCTS.tm.tm_gmtoff, 'offset', 'i32') }}};
    {{{ makeSetValue('tmPtr', C_STRUCTS.tm.tm_isdst, 'dst', 'i32') }}};
  },
});
