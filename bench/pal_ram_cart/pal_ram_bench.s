; PAL MMC3 benchmark cartridge (32 KB PRG, 8 KB CHR ROM) whose main loop and NMI and IRQ handlers run
; from CPU RAM, as many PAL games of the board do: the reset code copies them to $0300 and the vectors
; point there. Every frame the NMI handler turns rendering off, copies the sprites by OAM DMA, writes
; 256 name-table bytes, a palette entry and the scroll through $2006/$2007/$2005, switches CHR banks, arms
; the MMC3's scanline IRQ and plays a pulse note; the IRQ at line 150 switches a CHR bank and the
; scroll, as a status bar would. The main loop keeps the CPU busy with game-like RAM and zero-page
; work (sprite motion, a random buffer and its sums, a call into ROM) and then waits for the next NMI.

.import __RAMCODE_LOAD__, __RAMCODE_RUN__, __RAMCODE_SIZE__

.segment "HEADER"
  .byte "NES", $1A, 2, 1, $41, $00, 0, 1, 0, 0, 0, 0, 0, 0   ; mapper 4, vertical, PAL

frames  = $00   ; counted by the NMI handler
seen    = $01   ; the frame the main loop last worked for
seed    = $02   ; 16-bit random generator state
sum     = $04   ; 16-bit sum of the buffer
irqs    = $06
scroll  = $07
row     = $08   ; the quarter of the name table the NMI handler writes next
ptr     = $0A   ; copy pointer at reset
tmp     = $0C
count   = $0D
dx      = $40   ; 64 horizontal speeds
dy      = $80   ; 64 vertical speeds
oam     = $0200
buffer  = $0600 ; 256 bytes the main loop works over

PASSES = 4      ; sums of the buffer per frame (keeps the main loop busy for most of a PAL frame)

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #$40
  sta $4017            ; no APU frame IRQ: the only IRQ is the board's
  lda #0
  sta $4010
  sta $2000
  sta $2001
  bit $2002
vbl1:
  bit $2002
  bpl vbl1
vbl2:
  bit $2002
  bpl vbl2
  ; CHR and PRG banks as the image lies.
  ldx #0
banks:
  stx $8000
  lda bank_values,x
  sta $8001
  inx
  cpx #8
  bne banks
  lda #0
  sta $A000            ; vertical mirroring
  lda #$80
  sta $A001
  ; Palette.
  lda #$3F
  sta $2006
  lda #$00
  sta $2006
  ldx #0
pal_fill:
  txa
  clc
  adc #$13
  and #$3F
  sta $2007
  inx
  cpx #32
  bne pal_fill
  ; Both name tables: tile = position.
  lda #$20
  sta $2006
  lda #$00
  sta $2006
  ldy #8
  ldx #0
nt_fill:
  stx $2007
  inx
  bne nt_fill
  dey
  bne nt_fill
  ; Sprites spread over the picture with speeds of -2..+2.
  ldx #0
spr_fill:
  txa
  asl a
  asl a
  tay
  txa
  asl a
  asl a
  adc #8
  sta oam,y
  txa
  eor #$5A
  sta oam+1,y
  txa
  and #$03
  sta oam+2,y
  txa
  asl a
  asl a
  asl a
  sta oam+3,y
  txa
  and #3
  sec
  sbc #2
  bne :+
  lda #1
: sta dx,x
  txa
  lsr a
  and #3
  sec
  sbc #1
  bne :+
  lda #$FE
: sta dy,x
  inx
  cpx #64
  bne spr_fill
  ; The RAM code, copied from its place in ROM.
  lda #<__RAMCODE_LOAD__
  sta ptr
  lda #>__RAMCODE_LOAD__
  sta ptr+1
  lda #<__RAMCODE_RUN__
  sta ptr+2
  lda #>__RAMCODE_RUN__
  sta ptr+3
  ldx #>(__RAMCODE_SIZE__ + 255)
  ldy #0
copy:
  lda (ptr),y
  sta (ptr+2),y
  iny
  bne copy
  inc ptr+1
  inc ptr+3
  dex
  bne copy
  lda #$A5
  sta seed
  lda #$3C
  sta seed+1
  lda #0
  sta frames
  sta seen
  sta irqs
  sta scroll
  sta row
  lda #$0F
  sta $4015            ; the pulses, triangle and noise on
  lda #$88
  sta $2000
  cli
  jmp ram_main

; A routine in ROM the RAM code calls: 8-bit multiply of A by tmp, the product's high byte in A.
multiply:
  sta count
  lda #0
  ldx #8
mul_loop:
  lsr count
  bcc :+
  clc
  adc tmp
: ror a
  ror sum+1
  dex
  bne mul_loop
  rts

.segment "RAMCODE"
; ---- The main loop: game logic for one frame, then a wait for the NMI.
ram_main:
  ; Sprite motion: each sprite moves by its speeds and turns back at the picture's edges.
  ldx #0
  ldy #0
move:
  lda oam+3,y
  clc
  adc dx,x
  sta oam+3,y
  cmp #$F8
  bcc :+
  lda dx,x
  eor #$FF
  clc
  adc #1
  sta dx,x
: lda oam,y
  clc
  adc dy,x
  sta oam,y
  cmp #$E0
  bcc :+
  lda dy,x
  eor #$FF
  clc
  adc #1
  sta dy,x
: iny
  iny
  iny
  iny
  inx
  cpx #64
  bne move
  ; 32 new random bytes into the buffer (a 16-bit Galois generator).
  ldx #32
  ldy frames
random:
  lda seed
  asl a
  rol seed+1
  bcc :+
  eor #$2D
: sta seed
  sta buffer,y
  iny
  dex
  bne random
  ; The buffer's sums, PASSES times over (a frame's worth of arithmetic).
  lda #PASSES
  sta count+1
sums:
  lda #0
  sta sum
  sta sum+1
  ldx #0
sum_loop:
  lda buffer,x
  clc
  adc sum
  sta sum
  bcc :+
  inc sum+1
: inx
  bne sum_loop
  dec count+1
  bne sums
  ; A call into ROM now and then.
  lda sum
  sta tmp
  lda seed
  jsr multiply
  sta buffer+255
  ; Wait for the NMI.
  lda frames
wait:
  cmp frames
  beq wait
  jmp ram_main

; ---- The NMI handler: the frame's PPU, board and sound updates.
ram_nmi:
  pha
  txa
  pha
  tya
  pha
  lda #0
  sta $2001            ; rendering off for the updates
  sta $2003
  lda #>oam
  sta $4014
  bit $2002
  ; A quarter of the first name table from the buffer (eight rows, or the last two with the
  ; attributes): the long PAL VBlank's upload, which runs on into the lines where the PAL PPU
  ; refreshes OAM.
  lda row
  and #3
  ora #$20
  sta $2006
  lda #0
  sta $2006
  tax
nt_rows:
  lda buffer,x
  sta $2007
  inx
  bne nt_rows
  inc row
  ; A palette entry that cycles.
  lda #$3F
  sta $2006
  lda #$01
  sta $2006
  lda frames
  and #$3F
  sta $2007
  ; Scroll and control.
  lda #0
  sta $2006
  sta $2006
  inc scroll
  lda scroll
  sta $2005
  lda #0
  sta $2005
  lda #$88
  sta $2000
  ; CHR banks for the top of the picture.
  lda #0
  sta $8000
  lda #0
  sta $8001
  lda #2
  sta $8000
  lda #4
  sta $8001
  ; The scanline IRQ at line 150.
  lda #150
  sta $C000
  sta $C001
  sta $E001
  lda #$1E
  sta $2001
  ; A pulse note that changes every 8 frames.
  lda frames
  and #7
  bne :+
  lda #$9F
  sta $4000
  lda #$08
  sta $4001
  lda frames
  lsr a
  lsr a
  lsr a
  and #$0F
  tax
  lda notes,x
  sta $4002
  lda #$08
  sta $4003
: inc frames
  pla
  tay
  pla
  tax
  pla
  rti

; ---- The IRQ handler: a status bar's bank and scroll.
ram_irq:
  pha
  sta $E000
  inc irqs
  lda #2
  sta $8000
  lda #5
  sta $8001
  lda #0
  sta $2005
  sta $2005
  pla
  rti

.segment "TABLES"
bank_values: .byte 0, 2, 4, 5, 6, 7, 0, 1
notes:       .byte $FD, $E1, $C9, $BD, $A9, $96, $86, $7E, $70, $64, $59, $54, $4B, $43, $3C, $38

.segment "VECTORS"
  .word ram_nmi, reset, ram_irq

.segment "CHARS"
.repeat 512, T
  .repeat 8, R
    .byte <((T * 5) ^ (R * 29))
  .endrepeat
  .repeat 8, R
    .byte <((T * 11) + (R * 7))
  .endrepeat
.endrepeat
