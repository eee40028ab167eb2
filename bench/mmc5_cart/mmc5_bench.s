; MMC5 benchmark cartridge (32 KB PRG, 16 KB CHR ROM): a game-like load on the board. Every frame
; it draws a full background with extended attributes from expansion RAM, a split on the left
; columns, 8x16 sprites by OAM DMA, a scanline IRQ at line 120 that switches CHR banks, both
; expansion pulses and PCM levels, the multiplier, PRG RAM at $6000 and a PRG bank switch.
; The main loop keeps the CPU busy with RAM work and a multiplication per pass, as game logic would.

.segment "HEADER"
  .byte "NES", $1A, 2, 2, $50, $00, 0, 0, 0, 0, 0, 0, 0, 0

frames = $00
irqs   = $01
tmp    = $02
oam    = $0200

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #$40
  sta $4017            ; no APU frame IRQ
  lda #0
  sta $2000
  sta $2001
  sta frames
  sta irqs
vbl1:
  bit $2002
  bpl vbl1
vbl2:
  bit $2002
  bpl vbl2
  ; board set-up: PRG mode 3, CHR 1 KB mode, RAM writable, expansion RAM as RAM while filling it
  lda #3
  sta $5100
  sta $5101
  lda #2
  sta $5102
  lda #1
  sta $5103
  lda #2
  sta $5104
  lda #$44             ; vertical mirroring through nametable RAM
  sta $5105
  lda #$00
  sta $5113
  ldx #0
chr_regs:
  txa
  sta $5120,x
  sta $5128,x
  inx
  cpx #8
  bne chr_regs
  ; expansion RAM: tile attributes for extended attribute mode, split tiles
  ldx #0
ex_fill:
  txa
  and #$C3
  sta $5C00,x
  sta $5D00,x
  sta $5E00,x
  sta $5F00,x
  inx
  bne ex_fill
  lda #1
  sta $5104            ; extended attributes
  lda #$85             ; split: the left 5 columns
  sta $5200
  lda #0
  sta $5201
  lda #2
  sta $5202
  lda #120
  sta $5203
  lda #$80
  sta $5204
  ; palettes
  lda #$3F
  sta $2006
  lda #$00
  sta $2006
  ldx #0
pal:
  txa
  ora #$01
  sta $2007
  inx
  cpx #32
  bne pal
  ; nametable 0: tiles 0..255 repeated
  lda #$20
  sta $2006
  lda #$00
  sta $2006
  ldy #4
  ldx #0
nt:
  stx $2007
  inx
  bne nt
  dey
  bne nt
  ; sprites: 64 8x16 sprites on a diagonal
  ldx #0
spr:
  txa
  sta oam,x            ; Y
  sta oam+1,x          ; tile
  lda #$01
  sta oam+2,x
  txa
  asl a
  sta oam+3,x          ; X
  inx
  inx
  inx
  inx
  bne spr
  ; expansion sound: pulse 1 and 2, constant volume, held length
  lda #3
  sta $5015
  lda #$BF
  sta $5000
  lda #$FD
  sta $5002
  lda #$08
  sta $5003
  lda #$7A
  sta $5004
  lda #$40
  sta $5006
  lda #$09
  sta $5007
  lda #$A0             ; NMI on, 8x16 sprites
  sta $2000
  lda #$1E
  sta $2001
  cli
main:
  ; game logic: table work in PRG RAM at $6000 and CPU RAM, one multiplication per pass
  lda tmp
  sta $5205
  lda frames
  sta $5206
  lda $5205
  ldx #0
work:
  sta $6000,x
  eor $6100,x
  sta $6100,x
  adc $0300,x
  sta $0300,x
  inx
  bne work
  inc tmp
  jmp main

nmi:
  pha
  txa
  pha
  lda #0
  sta $2003
  lda #>oam
  sta $4014
  inc frames
  lda frames
  sta $5011            ; PCM level
  and #$07
  ora #$80
  sta $5116            ; $C000 bank switch (ROM)
  lda frames
  and #$0F
  sta $5122            ; CHR bank moves
  sta $512A
  lda #0
  sta $2005
  sta $2005
  lda #$80
  sta $5204
  lda #$FF             ; the timer runs but never expires within a frame
  sta $520A
  sta $5209
  pla
  tax
  pla
  rti

irq:
  pha
  lda $5204            ; acknowledge the scanline IRQ
  inc irqs
  lda irqs
  and #$07
  sta $5121
  pla
  rti

.segment "VECTORS"
  .word nmi, reset, irq

.segment "CHARS"
  .repeat 1024, i
    .byte (i * 7) & $FF, (i * 13) & $FF, (i * 3) & $FF, (i * 11) & $FF, i & $FF, (i >> 2) & $FF, $AA, $55
    .byte $FF, (i * 5) & $FF, $0F, (i * 17) & $FF, $F0, (i >> 1) & $FF, $33, $CC
  .endrepeat
