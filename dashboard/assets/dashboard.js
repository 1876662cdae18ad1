// The dashboard's behaviour: the yield chart and the live table of the latest units. Served as
// a file; pages hold no script of their own. Values are put into the page as text only.
'use strict';

(function () {
  const colours = ['#1f77b4', '#d62728', '#2ca02c', '#ff7f0e', '#9467bd', '#8c564b',
                   '#e377c2', '#7f7f7f', '#bcbd22', '#17becf'];

  function drawYieldChart() {
    const canvas = document.getElementById('yield-chart');
    if (!canvas || typeof Chart === 'undefined') {
      return;
    }
    const data = JSON.parse(canvas.dataset.chart);
    new Chart(canvas, {
      type: 'line',
      data: {
        labels: data.hours,
        datasets: data.stations.map((series, i) => ({
          label: series.station,
          data: series.yield,
          borderColor: colours[i % colours.length],
          backgroundColor: colours[i % colours.length],
          spanGaps: true,
        })),
      },
      options: {
        animation: false,
        maintainAspectRatio: false,
        scales: {
          y: { min: 0, max: 100, title: { display: true, text: 'yield %' } },
          x: { title: { display: true, text: 'hour (UTC)' } },
        },
      },
    });
    canvas.dataset.drawn = 'yes';
  }

  // Rebuilds the body of a table from rows given as objects keyed by its column names; the
  // first cell links to the unit.
  function fillTable(table, rows) {
    const columns = Array.from(table.tHead.rows[0].cells, (cell) => cell.textContent);
    const body = document.createElement('tbody');
    for (const row of rows) {
      const tr = body.insertRow();
      columns.forEach((column, i) => {
        const td = tr.insertCell();
        const value = row[column];
        const text = value === undefined || value === null ? '' : String(value);
        if (typeof value === 'number') {
          td.className = 'number';
        }
        if (i === 0 && column === 'unit') {
          const link = document.createElement('a');
          link.href = '/unit/' + encodeURIComponent(text);
          link.textContent = text;
          td.appendChild(link);
        } else {
          td.textContent = text;
        }
      });
    }
    table.replaceChild(body, table.tBodies[0]);
  }

  function followLatestUnits() {
    const table = document.getElementById('latest');
    const state = document.getElementById('live-state');
    if (!table || typeof EventSource === 'undefined') {
      return;
    }
    const events = new EventSource('/events');
    events.addEventListener('latest', (event) => {
      fillTable(table, JSON.parse(event.data));
      table.dataset.updates = String(Number(table.dataset.updates || 0) + 1);
    });
    events.addEventListener('open', () => { state.textContent = 'live'; state.className = 'live'; });
    events.addEventListener('error', () => {
      // Closed: the server refused the stream (too many live views); the browser gives up.
      const refused = events.readyState === EventSource.CLOSED;
      state.textContent = refused ? 'not live: reload later' : 'reconnecting';
      state.className = 'live off';
    });
  }

  drawYieldChart();
  followLatestUnits();
  document.body.dataset.ready = 'yes';
})();
